// Pure edits that place, cut and remove clips and layers of sequences.
import { sequence_base_quad } from "./geometry";
import { head_part, tail_part } from "./clip_parts";
import { create_default_sequence, create_video_layer, fit_clip_quad } from "./factories";
import { map_same, move_block } from "./lists";
import type { AudioClip, MediaItem, Project, Sequence, VideoLayer, VisualClip } from "./model";
import { is_finite_number, new_id, round2 } from "./numbers";
import { update_sequence, update_sequences, update_video_layers, with_active_sequence } from "./project_updates";
import { active_sequence, type Selection } from "./selection";

export interface PlacementOptions {
  insertMode?: "insert" | "overlay";
  sourceIn?: number;
  sourceOut?: number;
  insertionIndex?: number;
}

/** The active sequence, made (and made active) when missing. */
export function ensure_active_sequence(project: Project): { project: Project; sequence: Sequence } {
  const sequence = active_sequence(project);
  if (sequence) return { project, sequence };
  const made = create_default_sequence();
  return { project: { ...with_active_sequence({ ...project, sequences: [...project.sequences, made] }, made.id) }, sequence: made };
}

export function sequence_holds_clips(sequence: Sequence): boolean {
  return (
    sequence.videoLayers.some((layer) => layer.clips.length > 0 || layer.audioClips.length > 0) ||
    sequence.audioLayers.some((layer) => layer.clips.length > 0)
  );
}

/** An empty sequence takes the media's size and frame rate; one holding clips is never resized. */
export function fit_sequence_to_media(project: Project, sequenceId: string, media: { width?: number; height?: number; fps?: number } | undefined): Project {
  if (!media || !is_finite_number(media.width) || !is_finite_number(media.height)) return project;
  const sequence = project.sequences.find((s) => s.id === sequenceId);
  if (!sequence || sequence_holds_clips(sequence)) return project;
  const width = Math.round(media.width);
  const height = Math.round(media.height);
  const fps = is_finite_number(media.fps) && media.fps > 0 ? media.fps : sequence.fps;
  if (width === sequence.width && height === sequence.height && fps === sequence.fps) return project;
  const base = sequence_base_quad({ width, height });
  const fitted: Sequence = {
    ...sequence,
    width,
    height,
    fps,
    transform: base,
    videoLayers: sequence.videoLayers.map((layer) => ({ ...layer, transform: base })),
  };
  const mediaItems = map_same(project.mediaItems, (item) =>
    item.type === "sequence" && item.sequenceId === sequenceId ? { ...item, width, height, fps } : item,
  );
  return { ...update_sequence(project, sequenceId, () => fitted), mediaItems };
}

/** Whether `sequenceId` is `targetId` or contains it through sequence clips at any depth. */
export function sequence_contains(project: Project, sequenceId: string, targetId: string): boolean {
  const byId = new Map(project.sequences.map((s) => [s.id, s]));
  const visited = new Set<string>();
  const stack = [sequenceId];
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (id === targetId) return true;
    if (visited.has(id)) continue;
    visited.add(id);
    for (const layer of byId.get(id)?.videoLayers ?? []) {
      for (const clip of layer.clips) if (clip.type === "sequence") stack.push(clip.sequenceId);
    }
  }
  return false;
}

export function creates_cycle(project: Project, item: MediaItem, targetSequenceId: string): boolean {
  return item.type === "sequence" && sequence_contains(project, item.sequenceId, targetSequenceId);
}

export function clip_timing_for_media(item: MediaItem, options: PlacementOptions = {}): { sourceIn: number; duration: number } {
  const length = is_finite_number(item.duration) ? item.duration : 6;
  const storedIn = item.type === "sequence" ? item.sourceIn : 0;
  const sourceIn = Math.max(0, round2(is_finite_number(options.sourceIn) ? options.sourceIn : storedIn));
  const sourceOut = is_finite_number(options.sourceOut) ? Math.max(sourceIn, round2(options.sourceOut)) : length;
  return { sourceIn, duration: item.type === "image" ? length : Math.max(0.1, round2(sourceOut - sourceIn)) };
}

function name_without_extension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export function create_media_clip(
  project: Project,
  sequence: Sequence,
  item: MediaItem,
  time: number,
  options: PlacementOptions = {},
): VisualClip | AudioClip | null {
  const { sourceIn, duration } = clip_timing_for_media(item, options);
  const base = {
    id: new_id(),
    name: name_without_extension(item.name),
    start: Math.max(0, round2(is_finite_number(time) ? time : 0)),
    duration,
    sourceIn,
    selected: false,
  };
  switch (item.type) {
    case "audio":
      return { ...base, type: "audio", mediaItemId: item.id, volume: 1, muted: false };
    case "video":
      return { ...base, type: "video", transform: fit_clip_quad(sequence, item), opacity: 1, mediaItemId: item.id, volume: 1, muted: false };
    case "image":
      return { ...base, type: "image", transform: fit_clip_quad(sequence, item), opacity: 1, mediaItemId: item.id };
    case "sequence": {
      const nested = project.sequences.find((s) => s.id === item.sequenceId);
      return { ...base, type: "sequence", transform: fit_clip_quad(sequence, nested ?? item), opacity: 1, sequenceId: item.sequenceId, includeAudio: false };
    }
    default:
      return null;
  }
}

type Cuttable = VisualClip | AudioClip;

/** Cuts every clip that spans the time into a head (same id) and a tail (new id). */
export function split_clips_at<T extends Cuttable>(clips: T[], time: number, tailName: (clip: T) => string = (clip) => `${clip.name} Split`): T[] {
  const t = Math.max(0, round2(time));
  let changed = false;
  const out: T[] = [];
  for (const clip of clips) {
    if (!(clip.start < t && t < clip.start + clip.duration)) {
      out.push(clip);
      continue;
    }
    const headLength = round2(t - clip.start);
    const tailLength = round2(clip.duration - headLength);
    if (headLength <= 0 || tailLength <= 0) {
      out.push(clip);
      continue;
    }
    changed = true;
    out.push(head_part(clip, headLength));
    out.push({ ...tail_part(clip, t, tailLength, round2(clip.sourceIn + headLength)), id: new_id(), name: tailName(clip) });
  }
  return changed ? out : clips;
}

/** Every clip starting at or after `start` moves later by `by`. */
export function shift_clips_from<T extends Cuttable>(clips: T[], start: number, by: number): T[] {
  if (!(by > 0)) return clips;
  return map_same(clips, (clip) => (clip.start >= start ? { ...clip, start: round2(clip.start + by) } : clip));
}

export interface Placement {
  project: Project;
  selection: Selection | null;
}

function clip_selection(clip: Cuttable): Selection {
  return { type: clip.type === "audio" ? "audioClip" : "visualClip", id: clip.id };
}

export function place_clip_on_layer(
  project: Project,
  sequenceId: string,
  layerId: string | undefined,
  item: MediaItem,
  time: number,
  options: PlacementOptions = {},
): Placement {
  let next = project;
  let sequence = next.sequences.find((s) => s.id === sequenceId);
  if (!sequence) return { project, selection: null };
  if (sequence.videoLayers.length === 0) {
    const layer = create_video_layer(sequence);
    next = update_sequence(next, sequenceId, (s) => ({ ...s, videoLayers: [layer] }));
    sequence = next.sequences.find((s) => s.id === sequenceId)!;
  }
  const layer = sequence.videoLayers.find((l) => l.id === layerId) ?? sequence.videoLayers[0]!;
  const clip = create_media_clip(next, sequence, item, time, options);
  if (!clip) return { project, selection: null };
  const insert = (options.insertMode ?? "insert") === "insert";
  const place = <T extends Cuttable>(list: T[]): T[] => {
    const prepared = insert ? shift_clips_from(split_clips_at(list, clip.start), clip.start, clip.duration) : list;
    return [...prepared, clip as T];
  };
  next = update_sequence(next, sequenceId, (s) =>
    update_video_layers(s, (l) =>
      l.id !== layer.id ? l : clip.type === "audio" ? { ...l, audioClips: place(l.audioClips) } : { ...l, clips: place(l.clips) },
    ),
  );
  return { project: next, selection: clip_selection(clip) };
}

export function insert_layer_at<T>(list: T[], layer: T, index: number | undefined): T[] {
  const at = Math.min(Math.max(0, Math.round(is_finite_number(index) ? index : list.length)), list.length);
  return [...list.slice(0, at), layer, ...list.slice(at)];
}

export function place_clip_on_new_layer(
  project: Project,
  sequenceId: string,
  item: MediaItem,
  time: number,
  options: PlacementOptions = {},
): Placement {
  const sequence = project.sequences.find((s) => s.id === sequenceId);
  if (!sequence) return { project, selection: null };
  const clip = create_media_clip(project, sequence, item, time, options);
  if (!clip) return { project, selection: null };
  const layer: VideoLayer = create_video_layer(sequence);
  if (clip.type === "audio") layer.audioClips = [clip];
  else layer.clips = [clip];
  return {
    project: update_sequence(project, sequenceId, (s) => ({ ...s, videoLayers: insert_layer_at(s.videoLayers, layer, options.insertionIndex) })),
    selection: clip_selection(clip),
  };
}

export function move_video_layers(project: Project, sequenceId: string, ids: readonly string[], index: number): Project {
  return update_sequence(project, sequenceId, (sequence) => {
    const videoLayers = move_block(sequence.videoLayers, (layer) => ids.includes(layer.id), index);
    return videoLayers === sequence.videoLayers ? sequence : { ...sequence, videoLayers };
  });
}

/** Removes a clip; with ripple the later clips of its list move earlier by its duration. */
export function delete_clip(project: Project, clipId: string, ripple: boolean): Project {
  const drop = <T extends Cuttable>(list: T[]): T[] => {
    const removed = list.find((clip) => clip.id === clipId);
    if (!removed) return list;
    const rest = list.filter((clip) => clip.id !== clipId);
    if (!ripple) return rest;
    return rest.map((clip) => (clip.start > removed.start ? { ...clip, start: Math.max(0, round2(clip.start - removed.duration)) } : clip));
  };
  return update_sequences(project, (sequence) => {
    const videoLayers = map_same(sequence.videoLayers, (layer) => {
      const clips = drop(layer.clips);
      const audioClips = drop(layer.audioClips);
      return clips === layer.clips && audioClips === layer.audioClips ? layer : { ...layer, clips, audioClips };
    });
    const audioLayers = map_same(sequence.audioLayers, (layer) => {
      const clips = drop(layer.clips);
      return clips === layer.clips ? layer : { ...layer, clips };
    });
    return videoLayers === sequence.videoLayers && audioLayers === sequence.audioLayers ? sequence : { ...sequence, videoLayers, audioLayers };
  });
}
