// How long a sequence is and where its play range lies, for one sequence and
// for the all-surface timeline.
import type { Project, Sequence } from "./model";
import { round2 } from "./numbers";

export const MIN_DURATION = 0.1;
export const MIN_TIMELINE_EXTENT = 60;

type MaybeSequence = Sequence | undefined | null;

export function sequence_content_end(sequence: MaybeSequence): number {
  if (!sequence) return 0;
  let end = 0;
  const take = (clip: { start: number; duration: number }) => {
    end = Math.max(end, clip.start + clip.duration);
  };
  for (const layer of sequence.videoLayers) {
    layer.clips.forEach(take);
    layer.audioClips.forEach(take);
  }
  for (const layer of sequence.audioLayers) layer.clips.forEach(take);
  return round2(end);
}

export function sequence_duration(sequence: MaybeSequence): number {
  if (!sequence) return 0;
  return Math.max(MIN_DURATION, sequence_content_end(sequence));
}

export function sequence_in_point(sequence: MaybeSequence): number {
  if (!sequence) return 0;
  return Math.max(0, round2(sequence.inPoint ?? 0));
}

export function sequence_range_duration(sequence: MaybeSequence): number {
  if (!sequence) return MIN_DURATION;
  return Math.max(MIN_DURATION, round2((sequence.outPoint ?? sequence.duration) - sequence_in_point(sequence)));
}

export function sequence_play_end(sequence: MaybeSequence): number {
  if (!sequence) return 0;
  return Math.max(MIN_DURATION, sequence.outPoint ?? sequence.duration);
}

export function sequence_timeline_extent(sequence: MaybeSequence, time: number): number {
  if (!sequence) return 0;
  return Math.max(
    MIN_TIMELINE_EXTENT,
    sequence.duration,
    Math.max(sequence.inPoint ?? 0, sequence.outPoint ?? 0),
    time,
  );
}

/** One source sequence per surface that names an existing sequence, in surface order. */
export function all_surface_sources(project: Project): { surface: Project["surfaces"][number]; sequence: Sequence }[] {
  const byId = new Map(project.sequences.map((sequence) => [sequence.id, sequence]));
  const pairs: { surface: Project["surfaces"][number]; sequence: Sequence }[] = [];
  for (const surface of project.surfaces) {
    const sequence = surface.sourceSequenceId === undefined ? undefined : byId.get(surface.sourceSequenceId);
    if (sequence) pairs.push({ surface, sequence });
  }
  return pairs;
}

export function all_surface_in_point(project: Project): number {
  return Math.max(0, round2(project.allSurfaceInPoint ?? 0));
}

export function all_surface_play_end(project: Project): number {
  const sources = all_surface_sources(project);
  if (sources.length === 0) return 0;
  if (project.allSurfaceOutPoint !== undefined) return Math.max(MIN_DURATION, project.allSurfaceOutPoint);
  let end = 0;
  for (const { surface, sequence } of sources) {
    if (!surface.enabled) continue;
    end = Math.max(end, (surface.timelineOffset ?? 0) + sequence_play_end(sequence));
  }
  return Math.max(MIN_DURATION, end);
}

export function all_surface_extent(project: Project, time: number): number {
  if (all_surface_sources(project).length === 0) return 0;
  const byId = new Map(project.sequences.map((sequence) => [sequence.id, sequence]));
  let extent = Math.max(project.allSurfaceInPoint ?? 0, project.allSurfaceOutPoint ?? 0);
  for (const surface of project.surfaces) {
    if (!surface.enabled || surface.sourceSequenceId === undefined) continue;
    const sequence = byId.get(surface.sourceSequenceId);
    extent = Math.max(extent, (surface.timelineOffset ?? 0) + (sequence ? sequence_timeline_extent(sequence, time) : 0));
  }
  return extent;
}

export function all_surface_content_end(project: Project): number {
  const sources = all_surface_sources(project);
  if (sources.length === 0) return 0;
  return Math.max(MIN_DURATION, ...sources.map(({ sequence }) => sequence.duration));
}

/** From the all-surface in point to its play end: a surface's offset moves its end too. */
export function all_surface_range_duration(project: Project): number {
  if (all_surface_sources(project).length === 0) return MIN_DURATION;
  return Math.max(MIN_DURATION, round2(all_surface_play_end(project) - all_surface_in_point(project)));
}

/**
 * Where the enabled surfaces' sources end on the shared timeline, each
 * after its offset; none without a source.
 */
export function surfaces_play_end(surfaces: readonly Project["surfaces"][number][], sequences: readonly Sequence[]): number | undefined {
  let end: number | undefined;
  for (const surface of surfaces) {
    if (!surface.enabled) continue;
    const source = sequences.find((sequence) => sequence.id === surface.sourceSequenceId);
    if (!source) continue;
    end = Math.max(end ?? 0, (surface.timelineOffset ?? 0) + sequence_play_end(source));
  }
  return end;
}
