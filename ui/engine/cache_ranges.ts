// The engine's decoded spans, merged into what the timeline draws: as ready
// only the times at which every clip has decoded frames, then every clip's
// prefetch window.

export type NativeCacheRangeStatus = "ready" | "prefetching";

export interface NativeCacheRange {
  clipId: string;
  startMs: number;
  endMs: number;
  status: NativeCacheRangeStatus;
}

/** The clip id of a merged ready range. */
export const MERGED_READY_CLIP_ID = "ready";

interface Span {
  startMs: number;
  endMs: number;
}

function intersect(list: readonly Span[], group: readonly Span[]): Span[] {
  const out: Span[] = [];
  for (const a of list) {
    for (const b of group) {
      const startMs = Math.max(a.startMs, b.startMs);
      const endMs = Math.min(a.endMs, b.endMs);
      if (endMs > startMs) out.push({ startMs, endMs });
    }
  }
  return out;
}

export function merge_cache_ranges(ranges: readonly NativeCacheRange[] | null | undefined): NativeCacheRange[] {
  if (!ranges || ranges.length === 0) return [];
  // Clips in the order they first occur; a clip with only prefetching spans
  // is an empty group, so nothing is ready while it decodes nothing.
  const groups = new Map<string, Span[]>();
  for (const range of ranges) {
    let group = groups.get(range.clipId);
    if (!group) {
      group = [];
      groups.set(range.clipId, group);
    }
    if (range.status === "ready") group.push({ startMs: range.startMs, endMs: range.endMs });
  }
  let ready: Span[] | null = null;
  for (const group of groups.values()) ready = ready === null ? [...group] : intersect(ready, group);
  return [
    ...(ready ?? []).map((span): NativeCacheRange => ({ clipId: MERGED_READY_CLIP_ID, ...span, status: "ready" })),
    ...ranges.filter((range) => range.status === "prefetching"),
  ];
}
