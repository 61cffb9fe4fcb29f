// Selections and where the selected thing lives in the project.
import type { AudioClip, AudioLayer, Project, Sequence, VideoLayer, VisualClip } from "./model";

export type SelectionType =
  | "project"
  | "mediaItem"
  | "sequence"
  | "videoLayer"
  | "audioLayer"
  | "visualClip"
  | "audioClip"
  | "projectionTarget"
  | "output";

export interface Selection {
  type: SelectionType;
  id: string;
}

const TIMELINE_TYPES: readonly SelectionType[] = ["videoLayer", "audioLayer", "visualClip", "audioClip"];

export function is_timeline_selection(selection: Selection | null | undefined): boolean {
  return !!selection && TIMELINE_TYPES.includes(selection.type);
}

export type ClipContainer = "videoClips" | "videoAudioClips" | "audioClips";

export interface FoundClip {
  sequence: Sequence;
  layer: VideoLayer | AudioLayer;
  container: ClipContainer;
  clip: VisualClip | AudioClip;
}

/** Video layers' clips, then their audio clips, then audio layers; first match wins. */
export function find_clip_in(sequence: Sequence, clipId: string): Omit<FoundClip, "sequence"> | null {
  for (const layer of sequence.videoLayers) {
    const clip = layer.clips.find((candidate) => candidate.id === clipId);
    if (clip) return { layer, container: "videoClips", clip };
    const audio = layer.audioClips.find((candidate) => candidate.id === clipId);
    if (audio) return { layer, container: "videoAudioClips", clip: audio };
  }
  for (const layer of sequence.audioLayers) {
    const clip = layer.clips.find((candidate) => candidate.id === clipId);
    if (clip) return { layer, container: "audioClips", clip };
  }
  return null;
}

/** Sequence by sequence, each searched as `find_clip_in` does. */
export function find_clip(project: Project, clipId: string): FoundClip | null {
  for (const sequence of project.sequences) {
    const found = find_clip_in(sequence, clipId);
    if (found) return { sequence, ...found };
  }
  return null;
}

/** The sequence that holds the layer or clip of a timeline selection. */
export function sequence_holding(project: Project, selection: Selection): Sequence | null {
  switch (selection.type) {
    case "videoLayer":
      return project.sequences.find((s) => s.videoLayers.some((layer) => layer.id === selection.id)) ?? null;
    case "audioLayer":
      return project.sequences.find((s) => s.audioLayers.some((layer) => layer.id === selection.id)) ?? null;
    case "visualClip": {
      for (const sequence of project.sequences) {
        if (sequence.videoLayers.some((layer) => layer.clips.some((clip) => clip.id === selection.id))) return sequence;
      }
      return null;
    }
    case "audioClip": {
      for (const sequence of project.sequences) {
        if (sequence.videoLayers.some((layer) => layer.audioClips.some((clip) => clip.id === selection.id))) return sequence;
        if (sequence.audioLayers.some((layer) => layer.clips.some((clip) => clip.id === selection.id))) return sequence;
      }
      return null;
    }
    default:
      return null;
  }
}

/**
 * Surfaces related to a timeline selection: those showing its sequence;
 * the previously selected ones among them win, else all of them.
 */
export function related_surface_ids(project: Project, selection: Selection, previous: readonly string[]): string[] {
  if (!is_timeline_selection(selection)) return [];
  const sequence = sequence_holding(project, selection);
  if (!sequence) return [];
  const related = project.surfaces.filter((surface) => surface.sourceSequenceId === sequence.id).map((s) => s.id);
  const kept = related.filter((id) => previous.includes(id));
  return kept.length > 0 ? kept : related;
}

export function active_sequence(project: Project): Sequence | undefined {
  return project.activeSequenceId === undefined
    ? undefined
    : project.sequences.find((sequence) => sequence.id === project.activeSequenceId);
}
