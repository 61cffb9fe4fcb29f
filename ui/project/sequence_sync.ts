// Keeps sequence clips, sequence durations and sequence media items in step
// with the sequences they show. Returns the same project when nothing changed.
import type { MediaItem, Project, Sequence, VideoLayer, VisualClip } from "./model";
import { map_same } from "./lists";
import { round2 } from "./numbers";
import { sequence_duration, sequence_in_point, sequence_range_duration } from "./sequence_ranges";

/** Fades may take at most half of a clip each. */
export function limit_clip_fades<T extends { duration: number; fadeIn?: number; fadeOut?: number }>(clip: T): T {
  const half = round2(clip.duration / 2);
  const fadeIn = clip.fadeIn !== undefined && clip.fadeIn > half ? half : clip.fadeIn;
  const fadeOut = clip.fadeOut !== undefined && clip.fadeOut > half ? half : clip.fadeOut;
  if (fadeIn === clip.fadeIn && fadeOut === clip.fadeOut) return clip;
  const next = { ...clip };
  if (fadeIn !== undefined) next.fadeIn = fadeIn;
  if (fadeOut !== undefined) next.fadeOut = fadeOut;
  return next;
}

interface SequenceRange {
  inPoint: number;
  rangeDuration: number;
}

function sync_layer_clips(layer: VideoLayer, ranges: Map<string, SequenceRange>): VideoLayer {
  let clips: VisualClip[] | null = null;
  layer.clips.forEach((clip, index) => {
    if (clip.type !== "sequence") return;
    const range = ranges.get(clip.sequenceId);
    if (!range || (clip.sourceIn === range.inPoint && clip.duration === range.rangeDuration)) return;
    clips ??= layer.clips.slice();
    clips[index] = limit_clip_fades({ ...clip, sourceIn: range.inPoint, duration: range.rangeDuration });
  });
  return clips ? { ...layer, clips } : layer;
}

function sync_sequence(sequence: Sequence, ranges: Map<string, SequenceRange>): Sequence {
  let layers: VideoLayer[] | null = null;
  sequence.videoLayers.forEach((layer, index) => {
    const next = sync_layer_clips(layer, ranges);
    if (next === layer) return;
    layers ??= sequence.videoLayers.slice();
    layers[index] = next;
  });
  const withClips = layers ? { ...sequence, videoLayers: layers } : sequence;
  const duration = sequence_duration(withClips);
  return duration === withClips.duration ? withClips : { ...withClips, duration };
}

function sync_media_item(item: MediaItem, sequences: Map<string, Sequence>): MediaItem {
  if (item.type !== "sequence") return item;
  const sequence = sequences.get(item.sequenceId);
  if (!sequence) return item;
  const duration = sequence_range_duration(sequence);
  const sourceIn = sequence_in_point(sequence);
  return item.duration === duration && item.sourceIn === sourceIn ? item : { ...item, duration, sourceIn };
}

export function normalize_sequence_clips(project: Project): Project {
  const ranges = new Map<string, SequenceRange>();
  for (const sequence of project.sequences) {
    ranges.set(sequence.id, { inPoint: sequence_in_point(sequence), rangeDuration: sequence_range_duration(sequence) });
  }
  const sequences = map_same(project.sequences, (sequence) => sync_sequence(sequence, ranges));
  const byId = new Map(sequences.map((sequence) => [sequence.id, sequence]));
  const mediaItems = map_same(project.mediaItems, (item) => sync_media_item(item, byId));
  if (sequences === project.sequences && mediaItems === project.mediaItems) return project;
  return { ...project, sequences, mediaItems };
}

