// The project converted into the native engine's timeline state: the
// sequences involved, the clips active at the time, every surface and output.
import { is_webm_path } from "./media";
import { evaluate_active_visual_clips, type ActiveVisualClip } from "./active_clips";
import { output_enabled, type AlphaMode, type MediaItem, type Output, type Project, type Quad, type RenderQuality, type Sequence, type SequenceClip } from "./model";
import { finite_or, round6 } from "./numbers";
import type { NativeClip, NativeTimelineState } from "./native_timeline_state";
import { native_timeline_state_wire } from "./native_timeline_wire";
import { rasterize_text_clip, type CanvasFactory } from "./text_raster";

export type NativeSourcePreference = "webm" | "hap";
export const NATIVE_SOURCE_PREFERENCE_KEY = "qiro.webmAlphaNativeSource";

export function native_source_preference(): NativeSourcePreference {
  try {
    return globalThis.localStorage?.getItem(NATIVE_SOURCE_PREFERENCE_KEY) === "webm" ? "webm" : "hap";
  } catch {
    return "hap";
  }
}

// Revisions follow the wall clock: the engine outlives a reload of the page
// and drops updates older than the last it accepted, so a fresh page must
// not start again from 1.
let revision = 0;

function next_revision(): number {
  revision = Math.max(revision + 1, Date.now());
  return revision;
}

export interface BakeToken {
  frameIndex: number;
  targetTime: number;
}

const QUALITY_HEIGHTS: Partial<Record<RenderQuality, number>> = { "720p": 720, "360p": 360, "240p": 240 };

export function quality_render_size(width: number, height: number, quality: RenderQuality | string = "full"): { width: number; height: number } {
  const w = Math.max(1, Math.round(finite_or(width, 1)));
  const h = Math.max(1, Math.round(finite_or(height, 1)));
  const limit = QUALITY_HEIGHTS[quality as RenderQuality];
  if (limit === undefined) return { width: w, height: h };
  const renderHeight = Math.min(h, limit);
  return { width: Math.max(1, Math.round((renderHeight * w) / h)), height: renderHeight };
}

export interface NativeClipSource {
  path: string;
  width?: number;
  height?: number;
  kind: "original" | "webm-alpha-original" | "native-optimized";
}

export function select_native_clip_source(item: MediaItem, preference: NativeSourcePreference): NativeClipSource {
  if (item.type !== "video") return { path: item.type === "sequence" ? "" : item.path || "", width: item.width, height: item.height, kind: "original" };
  if (preference === "hap" && item.nativeOptimizedStatus === "available" && item.nativeOptimizedPath) {
    return { path: item.nativeOptimizedPath, width: item.width, height: item.height, kind: "native-optimized" };
  }
  const webmAlpha = item.hasAlpha === true && is_webm_path(item.path || "");
  return { path: item.path || "", width: item.width, height: item.height, kind: webmAlpha ? "webm-alpha-original" : "original" };
}

export function native_alpha_mode(item: MediaItem, kind: NativeClipSource["kind"]): AlphaMode {
  if (item.type === "sequence") return "none";
  if (item.hasAlpha && kind === "webm-alpha-original") return "straight";
  return item.alphaMode ?? "none";
}

const copy_quad = (q: Quad): Quad => ({
  topLeft: { x: q.topLeft.x, y: q.topLeft.y },
  topRight: { x: q.topRight.x, y: q.topRight.y },
  bottomRight: { x: q.bottomRight.x, y: q.bottomRight.y },
  bottomLeft: { x: q.bottomLeft.x, y: q.bottomLeft.y },
});

interface Span {
  start: number;
  duration: number;
  sourceIn: number;
}

/**
 * The engine reads every start on the state's own timeline: a nested clip's
 * span is mapped out through each enclosing sequence clip and cut to its window.
 */
export function outer_span(clip: Span, parents: readonly SequenceClip[]): Span {
  let span: Span = { start: clip.start, duration: clip.duration, sourceIn: clip.sourceIn };
  for (let i = parents.length - 1; i >= 0; i -= 1) {
    const parent = parents[i]!;
    const start = parent.start + (span.start - parent.sourceIn);
    const from = Math.max(start, parent.start);
    const to = Math.min(start + span.duration, parent.start + parent.duration);
    span = { start: from, duration: Math.max(0, to - from), sourceIn: span.sourceIn + (from - start) };
  }
  return { start: round6(span.start), duration: round6(span.duration), sourceIn: round6(span.sourceIn) };
}

interface Involved {
  sequence: Sequence;
  offset: number;
}

function involved_sequences(project: Project, timeline: Sequence): Involved[] {
  const byId = new Map(project.sequences.map((s) => [s.id, s]));
  const offsetOf = (id: string) => {
    const surface = project.surfaces.find((s) => s.enabled && s.sourceSequenceId === id);
    return Math.max(0, finite_or(surface?.timelineOffset, 0));
  };
  const list: Involved[] = [{ sequence: timeline, offset: offsetOf(timeline.id) }];
  for (const surface of project.surfaces) {
    if (!surface.enabled || surface.sourceSequenceId === undefined) continue;
    const sequence = byId.get(surface.sourceSequenceId);
    if (!sequence || list.some((entry) => entry.sequence.id === sequence.id)) continue;
    list.push({ sequence, offset: offsetOf(sequence.id) });
  }
  return list;
}

// Clips of nested sequences keep their own id behind the sequences holding them.
function native_clip_id(sequence: Sequence, active: ActiveVisualClip): string {
  let id = sequence.id;
  for (const parent of active.parents) id += `:${parent.id}`;
  return `${id}:${active.clip.id}`;
}

// One record for every kind of clip, its keys always in this order: a state
// of thousands of clips is built at a frame's pace.
function clip_record(
  active: ActiveVisualClip,
  sequence: Sequence,
  offset: number,
  source: Pick<NativeClip, "path" | "isVideo" | "width" | "height" | "fps" | "alphaMode">,
  extra: Pick<NativeClip, "staticFrameBase64" | "particle">,
): NativeClip {
  const { clip, parents } = active;
  const span = outer_span(clip, parents);
  const record: NativeClip = {
    id: native_clip_id(sequence, active),
    sequenceId: sequence.id,
    start: round6(span.start + offset),
    duration: span.duration,
    sourceIn: span.sourceIn,
    opacity: active.opacity,
    path: source.path,
    isVideo: source.isVideo,
    width: source.width,
    height: source.height,
    fps: source.fps,
    alphaMode: source.alphaMode,
    transform: copy_quad(active.transform),
  };
  // Present only on the clips that have them, before the transform.
  if (extra.staticFrameBase64 === undefined && extra.particle === undefined) return record;
  const { transform, ...rest } = record;
  return { ...rest, ...extra, transform };
}

function native_clip(
  active: ActiveVisualClip,
  sequence: Sequence,
  offset: number,
  render: { width: number; height: number },
  preference: NativeSourcePreference,
  createCanvas: CanvasFactory | undefined,
): NativeClip | null {
  const { clip } = active;
  const drawn = { path: "", isVideo: false, width: render.width, height: render.height, fps: 0, alphaMode: "straight" as const };
  switch (clip.type) {
    case "particle":
      return clip_record(active, sequence, offset, drawn, {
        particle: {
          sourceWidth: Math.round(active.sourceWidth ?? sequence.width),
          sourceHeight: Math.round(active.sourceHeight ?? sequence.height),
          seed: Math.round(clip.seed),
          emitterType: clip.emitter.type,
          emitterX: clip.emitter.x,
          emitterY: clip.emitter.y,
          emitterWidth: clip.emitter.width,
          emitterHeight: clip.emitter.height,
          emitterRate: clip.emitter.rate,
          lifetime: clip.particle.lifetime,
          size: clip.particle.size,
          speed: clip.particle.speed,
          spread: clip.particle.spread,
          gravity: clip.particle.gravity,
          drag: clip.particle.drag,
          alphaPower: clip.particle.alphaPower ?? 1,
          sizeEndScale: clip.particle.sizeEndScale ?? 0.2,
          forceType: clip.force?.type ?? "none",
          forceStrength: clip.force?.strength ?? 0,
          colorStart: clip.color.start,
          colorEnd: clip.color.end,
          renderMode: clip.renderMode,
          blendMode: clip.blendMode,
        },
      });
    case "text": {
      const frame = rasterize_text_clip(clip, render.width, render.height, render.width / Math.max(1, sequence.width), createCanvas);
      // Without a frame the engine would make and drop a decoder for it every tick.
      if (!frame) return null;
      return clip_record(active, sequence, offset, drawn, { staticFrameBase64: frame });
    }
    case "video":
    case "image": {
      const item = active.mediaItem!;
      const source = select_native_clip_source(item, preference);
      const media = {
        path: source.path,
        isVideo: clip.type === "video",
        width: Math.round(source.width ?? item.width ?? 1920),
        height: Math.round(source.height ?? item.height ?? 1080),
        fps: finite_or(item.fps, 0),
        alphaMode: native_alpha_mode(item, source.kind),
      };
      return clip_record(active, sequence, offset, media, {});
    }
    default:
      return null;
  }
}

/** While playing, the clips that start this soon go to the engine too, so that it readies them before their cut. */
export const UPCOMING_CLIPS_S = 2;
// Each upcoming clip is taken as it is just after its start: one with a fade in is not yet invisible there.
const AFTER_START_S = 0.001;

/** The times in (from, to] at which a clip of the sequence, or of one nested in it, starts. */
function clip_starts(sequence: Sequence, from: number, to: number, sequences: readonly Sequence[], evaluating: ReadonlySet<string> = new Set()): number[] {
  if (evaluating.has(sequence.id)) return [];
  const starts: number[] = [];
  for (const layer of sequence.videoLayers) {
    if (!layer.enabled) continue;
    for (const clip of layer.clips) {
      if (from < clip.start && clip.start <= to) starts.push(clip.start);
      if (clip.type !== "sequence" || !(clip.start < to && from < clip.start + clip.duration)) continue;
      const nested = sequences.find((candidate) => candidate.id === clip.sequenceId);
      if (!nested) continue;
      const shift = clip.sourceIn - clip.start;
      const inner = clip_starts(nested, Math.max(from, clip.start) + shift, Math.min(to, clip.start + clip.duration) + shift, sequences, new Set([...evaluating, sequence.id]));
      for (const start of inner) starts.push(start - shift);
    }
  }
  return starts;
}

/**
 * The clips at `time` and the ones starting within the next seconds, in the
 * evaluation's order: a clip that comes in goes before the first clip that
 * follows it at its start.
 */
function clips_now_and_next(sequence: Sequence, time: number, project: Project): ActiveVisualClip[] {
  const at = (s: number) => evaluate_active_visual_clips(sequence, s, project.mediaItems, project.sequences);
  const merged = at(time);
  const ids = merged.map((entry) => native_clip_id(sequence, entry));
  const starts = [...new Set(clip_starts(sequence, time, time + UPCOMING_CLIPS_S, project.sequences))].sort((a, b) => a - b);
  for (const start of starts) {
    const later = at(start + AFTER_START_S);
    const laterIds = later.map((entry) => native_clip_id(sequence, entry));
    laterIds.forEach((id, i) => {
      if (ids.includes(id)) return;
      const above = laterIds.slice(i + 1).find((next) => ids.includes(next));
      const place = above === undefined ? ids.length : ids.indexOf(above);
      ids.splice(place, 0, id);
      merged.splice(place, 0, later[i]!);
    });
  }
  return merged;
}

export interface NativeStateOptions {
  quality?: RenderQuality;
  rate?: number;
  preference?: NativeSourcePreference;
  bakeToken?: BakeToken;
  createCanvas?: CanvasFactory;
}

export function build_native_timeline_state(
  project: Project,
  timeline: Sequence,
  time: number,
  playing: boolean,
  options: NativeStateOptions = {},
): NativeTimelineState {
  const quality = options.quality ?? "full";
  const preference = options.preference ?? native_source_preference();
  const t = finite_or(time, 0);
  const render = quality_render_size(timeline.width, timeline.height, quality);
  const width = Math.max(1, Math.round(timeline.width));
  const height = Math.max(1, Math.round(timeline.height));
  const involved = involved_sequences(project, timeline);
  const sequences = involved.map(({ sequence }) => {
    const size = quality_render_size(sequence.width, sequence.height, quality);
    return { id: sequence.id, width: Math.round(sequence.width), height: Math.round(sequence.height), renderWidth: size.width, renderHeight: size.height };
  });
  const clips: NativeClip[] = [];
  for (const { sequence, offset } of involved) {
    const size = quality_render_size(sequence.width, sequence.height, quality);
    const active = (playing ? clips_now_and_next(sequence, t - offset, project) : evaluate_active_visual_clips(sequence, t - offset, project.mediaItems, project.sequences)).reverse();
    for (const entry of active) {
      const clip = native_clip(entry, sequence, offset, size, preference, options.createCanvas);
      if (clip) clips.push(clip);
    }
  }
  const rate = options.rate;
  const state: NativeTimelineState = {
    syncRevision: next_revision(),
    currentTime: t,
    isPlaying: playing,
    playbackRate: typeof rate === "number" && Number.isFinite(rate) && rate > 0 ? rate : 1,
    clips,
    sequences,
    fallbackSequenceId: timeline.id,
    sequenceWidth: width,
    sequenceHeight: height,
    renderWidth: render.width,
    renderHeight: render.height,
    renderScale: Math.min(render.width / width, render.height / height),
    surfaces: project.surfaces.map((surface) => ({
      id: surface.id,
      sourceSequenceId: surface.sourceSequenceId ?? null,
      sourceUv: copy_quad(surface.sourceUv),
      outputTransform: copy_quad(surface.outputTransform),
      blend: surface.blend,
      enabled: surface.enabled,
      timelineOffset: Math.max(0, finite_or(surface.timelineOffset, 0)),
    })),
    outputs: project.outputs.map((output) => ({
      id: output.id,
      displayId: output.displayId ?? null,
      aspectRatio: output.aspectRatio,
      transform: copy_quad(output.transform),
      blend: output.blend,
      enabled: output_enabled(output),
    })),
    bakeMode: options.bakeToken !== undefined,
  };
  if (options.bakeToken) {
    state.bakeFrameIndex = options.bakeToken.frameIndex;
    state.bakeTargetTime = options.bakeToken.targetTime;
  }
  return state;
}

/**
 * Whether the engine would be told the same show for both projects: they
 * differ at most in their outputs' bake records, which no timeline state
 * carries (a running bake rewrites its record at every frame).
 */
export function same_native_show(a: Project, b: Project): boolean {
  if (a === b) return true;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as (keyof Project)[]);
  for (const key of keys) if (key !== "outputs" && a[key] !== b[key]) return false;
  return a.outputs.length === b.outputs.length && a.outputs.every((output, i) => same_but_bake(output, b.outputs[i]!));
}

function same_but_bake(a: Output, b: Output): boolean {
  if (a === b) return true;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as (keyof Output)[]);
  for (const key of keys) if (key !== "bake" && a[key] !== b[key]) return false;
  return true;
}

/**
 * What a state built at this time would show of the clips: the ones active
 * then and their opacities (fades are evaluated here, the engine only shows
 * them). Two times with the same key give states that differ only in time.
 */
export function native_active_clips_key(project: Project, timeline: Sequence, time: number): string {
  const t = finite_or(time, 0);
  const keys: string[] = [];
  for (const { sequence, offset } of involved_sequences(project, timeline)) {
    for (const active of evaluate_active_visual_clips(sequence, t - offset, project.mediaItems, project.sequences)) {
      keys.push(`${native_clip_id(sequence, active)}@${Math.round(active.opacity * 255)}`);
    }
  }
  return keys.join("|");
}

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** Builds and sends the state; a failure is reported, and the next change sends a new one. */
export async function sync_native_timeline(
  invoke: Invoke,
  project: Project,
  timeline: Sequence,
  time: number,
  playing: boolean,
  options: Omit<NativeStateOptions, "bakeToken"> = {},
  onError?: (message: string) => void,
): Promise<void> {
  try {
    const timelineState = native_timeline_state_wire(build_native_timeline_state(project, timeline, time, playing, options));
    await invoke("update_native_timeline", { timelineState });
  } catch (error) {
    console.error("Failed to sync timeline to native engine:", error);
    onError?.(error instanceof Error ? error.message : String(error));
  }
}
