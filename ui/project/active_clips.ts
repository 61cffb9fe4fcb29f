// Which visual clips are visible at a time, with which opacity and quad. The
// preview, output windows, thumbnails, bake and native conversion all use it.
import { quad_bounds, sequence_base_quad, type Quad, type Rect } from "./geometry";
import { compose_layer_quad, compose_nested_quad } from "./quad_compose";
import { clip_opacity, type MediaItem, type Sequence, type SequenceClip, type VideoLayer, type VisualClip } from "./model";
import { round3 } from "./numbers";
import { source_frame_time } from "./source_frames";

export interface ActiveVisualClip {
  clip: VisualClip;
  layer: VideoLayer;
  clipTime: number;
  opacity: number;
  transform: Quad;
  mediaItem?: MediaItem;
  sourceWidth?: number;
  sourceHeight?: number;
  /** The sequence clips this clip is nested in, outermost first. */
  parents: SequenceClip[];
}

export interface EvaluationOptions {
  inheritedOpacity?: number;
  inheritedQuad?: Quad;
  evaluating?: ReadonlySet<string>;
  parents?: SequenceClip[];
}

export function clip_fade_factor(clip: Pick<VisualClip, "sourceIn" | "duration"> & { fadeIn?: number; fadeOut?: number }, sourceTime: number): number {
  const elapsed = Math.max(0, sourceTime - clip.sourceIn);
  const fadeIn = clip.fadeIn ?? 0;
  const fadeOut = clip.fadeOut ?? 0;
  const inFactor = fadeIn > 0 ? Math.min(1, Math.max(0, elapsed / fadeIn)) : 1;
  const outFactor = fadeOut > 0 ? Math.min(1, Math.max(0, (clip.duration - elapsed) / fadeOut)) : 1;
  return Math.min(inFactor, outFactor);
}

/** Past the end the last frame is held for one frame's time. */
export function end_hold_time(sequence: Sequence, time: number): number {
  const end = sequence.outPoint ?? sequence.duration;
  const frame = 1 / (sequence.fps > 0 ? sequence.fps : 60);
  if (Number.isFinite(end) && end > 0 && end <= time && time <= end + frame) return Math.max(0, end - frame);
  return time;
}

export function evaluate_active_visual_clips(
  sequence: Sequence,
  time: number,
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
  options: EvaluationOptions = {},
): ActiveVisualClip[] {
  const evaluating = options.evaluating ?? new Set<string>();
  if (evaluating.has(sequence.id)) return [];
  const inheritedOpacity = options.inheritedOpacity ?? 1;
  const parents = options.parents ?? [];
  const s = end_hold_time(sequence, time);
  const result: ActiveVisualClip[] = [];
  let mediaById: Map<string, MediaItem> | null = null;
  const media = (id: string) => {
    mediaById ??= new Map(mediaItems.map((item) => [item.id, item]));
    return mediaById.get(id);
  };

  for (const layer of sequence.videoLayers) {
    if (!layer.enabled) continue;
    for (const clip of layer.clips) {
      if (!(clip.start <= s && s < clip.start + clip.duration)) continue;
      const u = s - clip.start + clip.sourceIn;
      const opacity = clip_opacity(clip) * clip_fade_factor(clip, u) * inheritedOpacity;
      if (opacity <= 0) continue;
      let quad = compose_layer_quad(sequence, layer, clip.transform);
      if (options.inheritedQuad) quad = compose_nested_quad(quad, options.inheritedQuad, sequence);

      switch (clip.type) {
        case "sequence": {
          const nested = sequences.find((candidate) => candidate.id === clip.sequenceId);
          if (!nested) break;
          const inner = new Set(evaluating);
          inner.add(sequence.id);
          result.push(
            ...evaluate_active_visual_clips(nested, u, mediaItems, sequences, {
              inheritedOpacity: opacity,
              inheritedQuad: quad,
              evaluating: inner,
              parents: [...parents, clip],
            }),
          );
          break;
        }
        case "particle":
          result.push({
            clip,
            layer,
            clipTime: round3(Math.max(0, s - clip.start + clip.sourceIn)),
            opacity,
            transform: quad,
            sourceWidth: sequence.width,
            sourceHeight: sequence.height,
            parents,
          });
          break;
        case "text":
          result.push({ clip, layer, clipTime: u, opacity, transform: quad, sourceWidth: sequence.width, sourceHeight: sequence.height, parents });
          break;
        case "video":
        case "image": {
          const item = media(clip.mediaItemId);
          if (!item || item.type === "sequence" || !item.objectUrl) break;
          if (clip.type === "video" && item.type === "video" && Number.isFinite(item.duration) && u >= (item.duration as number)) break;
          const clipTime = clip.type === "video" && item.type === "video" ? source_frame_time(u, item.fps) : u;
          result.push({ clip, layer, clipTime, mediaItem: item, opacity, transform: quad, parents });
          break;
        }
      }
    }
  }
  return result;
}

/** Touching the rect's edge counts as outside. */
export function visible_active_clips(list: readonly ActiveVisualClip[], sequence: Sequence, rect?: Rect): ActiveVisualClip[] {
  const area = rect ?? quad_bounds(sequence_base_quad(sequence));
  return list.filter((active) => {
    if (!(active.opacity > 0)) return false;
    const box = quad_bounds(active.transform);
    return box.x < area.x + area.width && box.x + box.width > area.x && box.y < area.y + area.height && box.y + box.height > area.y;
  });
}

export function scale_quad(quad: Quad, sx: number, sy: number): Quad {
  return {
    topLeft: { x: quad.topLeft.x * sx, y: quad.topLeft.y * sy },
    topRight: { x: quad.topRight.x * sx, y: quad.topRight.y * sy },
    bottomRight: { x: quad.bottomRight.x * sx, y: quad.bottomRight.y * sy },
    bottomLeft: { x: quad.bottomLeft.x * sx, y: quad.bottomLeft.y * sy },
  };
}

/** How far ahead a playing view gets the media of clips ready. */
export const UPCOMING_HORIZON_S = 2;
const UPCOMING_STEP_S = 0.25;

/** A looping playhead: at `at` it goes back to `to`. */
export interface PlayWrap {
  at: number;
  to: number;
}

/**
 * The video clips that are not active at `time` but become so within the
 * horizon (sampled every quarter second), each as it will be when it
 * starts, so its element can wait there, loaded and seeked, before its cut.
 * A loop's wrap within the horizon is such a cut: the clips shown where it
 * goes back to come after it, not those beyond its end.
 */
export function upcoming_video_clips(
  sequence: Sequence,
  time: number,
  mediaItems: readonly MediaItem[],
  sequences: readonly Sequence[],
  horizon = UPCOMING_HORIZON_S,
  wrap: PlayWrap | null = null,
): ActiveVisualClip[] {
  const at = (t: number) => evaluate_active_visual_clips(sequence, t, mediaItems, sequences);
  const now = new Set(at(time).map((active) => active.clip.id));
  const found = new Map<string, ActiveVisualClip>();
  const wraps = wrap !== null && wrap.at > time && wrap.at - time <= horizon;
  if (wraps) horizon = wrap.at - time;
  for (let ahead = UPCOMING_STEP_S; ahead <= horizon + 1e-9; ahead += UPCOMING_STEP_S) {
    if (wraps && time + ahead >= wrap.at - 1e-9) break;
    for (const active of at(time + ahead)) {
      if (active.clip.type !== "video" || now.has(active.clip.id) || found.has(active.clip.id)) continue;
      // Where it starts: narrowed down to a quarter millisecond, since a nested clip may be cut in partway.
      let [before, after, first] = [time + ahead - UPCOMING_STEP_S, time + ahead, active];
      for (let i = 0; i < 10; i += 1) {
        const middle = (before + after) / 2;
        const there = at(middle).find((candidate) => candidate.clip.id === active.clip.id);
        if (there) [after, first] = [middle, there];
        else before = middle;
      }
      found.set(active.clip.id, first);
    }
  }
  if (wraps) {
    for (const active of at(wrap.to)) if (active.clip.type === "video" && !now.has(active.clip.id) && !found.has(active.clip.id)) found.set(active.clip.id, active);
  }
  return [...found.values()];
}
