// What one output shows: its baked video when that is ready and preferred,
// nothing (the native renderer paints the window behind the page), or the
// surfaces on it drawn by one sequence renderer per render plan, fitted into
// the window at the output's aspect and finished with the output's blend.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { evaluate_active_visual_clips } from "../project/active_clips";
import type { MediaItem, Output, RenderQuality, Sequence, Surface } from "../project/model";
import { surfaces_play_end } from "../project/sequence_ranges";
import { webm_alpha_native_fallback } from "../engine/native_eligibility";
import { PlaybackStartSyncProvider } from "../engine/PlaybackStartSyncProvider";
import { use_displayed_playback_time } from "../engine/use_displayed_playback_time";
import type { PlaybackClockHolder } from "../engine/playback_clock";
import { read_native_webm_alpha_output_enabled, STORAGE_KEYS } from "../host/storage";
import { useStoredSetting } from "../host/use_stored_setting";
import { quad_bounds, type Rect, type ViewTransform } from "../project/geometry";
import type { BakeProjectContext } from "../bake_rules/bake_signature";
import { report_baked_file_missing } from "../bake_rules/baked_files";
import { bake_quality } from "../bake_rules/baked_output";
import { useBakedOutput } from "../bake_rules/use_baked_output";
import type { BakeToken } from "../project/native_timeline";
import { BakedOutputVideo } from "./BakedOutputVideo";
import type { PreviewStatus } from "./preview_statistics";
import {
  build_surface_render_plans,
  fit_output_view,
  output_aspect,
  output_of_view,
  output_render_quality,
  output_view_rect,
  particle_margin,
  surface_source_bounds,
  surfaces_on_output,
  widen_rect,
} from "./render_plans";
import { SequencePreviewRenderer } from "./SequencePreviewRenderer";
import "./preview.css";

export type RenderSurface = "projection-baked-video" | "projection-webview" | "native-output";

export interface ProjectionOutputViewProps {
  currentTime: number;
  bakeFrameToken?: BakeToken | null;
  bakeSize?: { width: number; height: number };
  videoSourceScope?: string;
  displayId?: string | null;
  isPlaying: boolean;
  playbackRate?: number;
  mediaItems: readonly MediaItem[];
  nativeRenderEnabled?: boolean;
  onFrameRendered?: (canvas: HTMLCanvasElement | null, key?: string) => void;
  onPreviewStatus?: (status: PreviewStatus) => void;
  outputId?: string;
  outputs: readonly Output[];
  outputQuality: RenderQuality;
  sourceIn?: number;
  playbackClockRef?: PlaybackClockHolder | null;
  preferBakedOutput?: boolean;
  /** The project a baked video is checked against (its signature); without it only the record decides. */
  bakeContext?: BakeProjectContext;
  bakedOutputLogLabel?: string;
  /** The baked video could not be played: the view shows the live render from now on. */
  onBakedOutputFailed?: (path: string) => void;
  sequence: Sequence;
  sequences: readonly Sequence[];
  surfaces: readonly Surface[];
}

export function ProjectionOutputView(props: ProjectionOutputViewProps) {
  const {
    bakeFrameToken,
    bakeSize,
    videoSourceScope = "preview",
    isPlaying,
    playbackRate = 1,
    mediaItems,
    nativeRenderEnabled = false,
    onFrameRendered,
    outputs,
    outputQuality,
    sourceIn = 0,
    preferBakedOutput = false,
    bakedOutputLogLabel = "Projection output",
    onBakedOutputFailed,
    sequence,
    sequences,
    surfaces,
  } = props;
  const duration = useMemo(() => surfaces_play_end(surfaces, sequences) ?? sequence.duration, [surfaces, sequences, sequence]);
  const clockTime = use_displayed_playback_time(props.currentTime, isPlaying && !bakeFrameToken, props.playbackClockRef, duration, sequence.fps);
  const time = bakeFrameToken ? props.currentTime : clockTime;

  const output = output_of_view(outputs, props.outputId, props.displayId);
  const rect: Rect | null = output ? quad_bounds(output.transform) : null;
  const bakeSequence = sequences.find((candidate) => candidate.id === output?.bake?.sequenceId) ?? sequence;
  // The output's own quality wins over the one the window or bake is given.
  const quality = output_render_quality(output, outputQuality);
  const baked = useBakedOutput(output, bakeSequence, bake_quality(output ?? {}), props.bakeContext);
  const bakedPath = "path" in baked ? baked.path : null;
  const showBaked = preferBakedOutput && bakedPath !== null;

  const logged = useRef("");
  useEffect(() => {
    if (!preferBakedOutput) return;
    const line = showBaked ? `using:${output?.id}:${bakedPath}` : `fallback:${baked.reason}`;
    if (line === logged.current) return;
    logged.current = line;
    if (showBaked) console.info(`${bakedOutputLogLabel} using baked output.`, { outputId: output?.id, path: bakedPath });
    else console.info(`${bakedOutputLogLabel} using live render fallback.`, { reason: baked.reason });
  });

  const onBakedError = useCallback(() => {
    if (!bakedPath) return;
    console.warn(`${bakedOutputLogLabel} baked video failed; falling back to live render.`, { path: bakedPath });
    report_baked_file_missing(bakedPath);
    onBakedOutputFailed?.(bakedPath);
  }, [bakedPath, bakedOutputLogLabel, onBakedOutputFailed]);

  const onOutput = useMemo(() => surfaces_on_output(surfaces, rect), [surfaces, rect?.x, rect?.y, rect?.width, rect?.height]);
  const nativeWebmAlpha = useStoredSetting(STORAGE_KEYS.enableNativeWebmAlphaOutput, read_native_webm_alpha_output_enabled);
  const fallback = useMemo(
    () => webm_alpha_native_fallback(onOutput, sequence, time, mediaItems, sequences, nativeWebmAlpha),
    [onOutput, sequence, time, mediaItems, sequences, nativeWebmAlpha],
  );
  const renderSurface: RenderSurface = showBaked ? "projection-baked-video" : !nativeRenderEnabled || onFrameRendered || fallback ? "projection-webview" : "native-output";

  const plans = useMemo(() => build_surface_render_plans(onOutput, sequences, sequence, time), [onOutput, sequences, sequence, time]);
  const blendBounds: Rect = { x: 0, y: 0, width: rect?.width ?? 0, height: rect?.height ?? 0 };
  const sourceBounds = useMemo(() => {
    const margin = particle_margin(evaluate_active_visual_clips(sequence, time, mediaItems, sequences));
    return widen_rect(surface_source_bounds(onOutput.length > 0 ? plans.flatMap((plan) => plan.targets) : [], sequence), margin);
  }, [plans, onOutput, sequence, time, mediaItems, sequences]);

  const elementRef = useRef<HTMLDivElement>(null);
  const aspect = output_aspect(output);
  const fitRect = output_view_rect(rect, onOutput, sequence);
  const [size, setSize] = useState(bakeSize ?? { width: 0, height: 0 });
  useLayoutEffect(() => {
    if (bakeSize) return undefined;
    const element = elementRef.current;
    if (!element) return undefined;
    const measure = () => setSize({ width: element.clientWidth, height: element.clientHeight });
    const frame = requestAnimationFrame(measure);
    window.addEventListener("resize", measure);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", measure);
    };
  }, [bakeSize?.width, bakeSize?.height]);
  const width = bakeSize?.width ?? size.width;
  const height = bakeSize?.height ?? size.height;
  const view: ViewTransform = width > 0 && height > 0 ? fit_output_view(width, height, aspect, fitRect) : { x: 0, y: 0, scale: 1 };

  const composite = useMultiPlanComposite(plans.length, bakeSize, onFrameRendered);
  const canvasStyle = bakeSize ? { width: bakeSize.width, height: bakeSize.height } : undefined;

  if (renderSurface === "projection-baked-video" && bakedPath) {
    return (
      <div ref={elementRef} className="projection-output-canvas" style={canvasStyle} data-render-surface={renderSurface}>
        <BakedOutputVideo currentTime={Math.max(0, time - sourceIn)} isPlaying={isPlaying} playbackRate={playbackRate} path={bakedPath} onPlaybackError={onBakedError} />
      </div>
    );
  }
  if (renderSurface === "native-output") {
    return (
      <div
        ref={elementRef}
        className={`projection-output-canvas native-projection-output-placeholder${plans.length === 0 ? " native-projection-output-placeholder-empty" : ""}`}
        data-render-surface={renderSurface}
      />
    );
  }
  const single = plans.length === 1;
  // A looping clock goes back to its loop start at the end: the clips shown
  // there get ready before it, as before a cut.
  const clock = props.playbackClockRef?.current;
  const looping = isPlaying && !bakeFrameToken && clock?.isLooping === true && Number.isFinite(duration) && duration > 0;
  const loopTo = looping ? Math.min(Math.max(0, clock.loopStart ?? 0), duration) : 0;
  return (
    <div ref={elementRef} className="projection-output-canvas" style={canvasStyle} data-render-surface={renderSurface}>
      <PlaybackStartSyncProvider playing={isPlaying} seeking={false}>
        {plans.map((plan, index) => (
          <SequencePreviewRenderer
            key={plan.key}
            sequence={plan.sequence}
            currentTime={plan.currentTime}
            mediaItems={mediaItems}
            sequences={sequences}
            outputQuality={quality}
            wrap={looping ? { at: duration - (time - plan.currentTime), to: loopTo - (time - plan.currentTime) } : null}
            isPlaying={isPlaying}
            playbackRate={playbackRate}
            isOpaqueBackground={single}
            view={view}
            projectionOutputTargets={plan.targets}
            projectionOutputSourceBounds={sourceBounds}
            projectionOutputTextureBounds={sourceBounds}
            projectionOutputBlendBounds={rect ? blendBounds : null}
            projectionOutputBlend={index === plans.length - 1 ? output?.blend : null}
            bakeFrameToken={bakeFrameToken}
            videoSourceScope={videoSourceScope}
            onFrameRendered={onFrameRendered ? (single ? onFrameRendered : composite(index)) : undefined}
            onPreviewStatus={props.onPreviewStatus}
          />
        ))}
      </PlaybackStartSyncProvider>
    </div>
  );
}

// With several plans a captured frame is the plans' canvases drawn in order
// over black, delivered once every plan has delivered the same key. The one
// composite canvas is reused: a frame is read as it is delivered.
function useMultiPlanComposite(count: number, bakeSize: { width: number; height: number } | undefined, deliver: ProjectionOutputViewProps["onFrameRendered"]) {
  const received = useRef(new Map<string, (HTMLCanvasElement | null)[]>());
  const composed = useRef(new Set<string>());
  const composite = useRef<HTMLCanvasElement | null>(null);
  return useCallback(
    (index: number) => (canvas: HTMLCanvasElement | null, key = "") => {
      if (!deliver || composed.current.has(key)) return;
      const frames = received.current.get(key) ?? new Array<HTMLCanvasElement | null | undefined>(count).fill(undefined);
      frames[index] = canvas;
      received.current.set(key, frames as (HTMLCanvasElement | null)[]);
      if (frames.some((frame) => frame === undefined)) return;
      composed.current.add(key);
      received.current.delete(key);
      if (frames.some((frame) => frame === null)) return deliver(null, key);
      const first = frames[0]!;
      const out = (composite.current ??= document.createElement("canvas"));
      const width = first?.width || bakeSize?.width || 1;
      const height = first?.height || bakeSize?.height || 1;
      if (out.width !== width) out.width = width;
      if (out.height !== height) out.height = height;
      const context = out.getContext("2d", { alpha: false });
      if (!context) return deliver(null, key);
      context.globalCompositeOperation = "copy";
      context.fillStyle = "#000";
      context.fillRect(0, 0, out.width, out.height);
      context.globalCompositeOperation = "source-over";
      for (const frame of frames) context.drawImage(frame!, 0, 0, out.width, out.height);
      deliver(out, key);
    },
    [count, bakeSize?.width, bakeSize?.height, deliver],
  );
}
