// The editor's preview: the composition fitted into the panel (the active
// sequence, or the surfaces projected onto the shared canvas), the guides of
// outputs and surfaces, and an overlay naming the preview's source and rate.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { evaluate_active_visual_clips } from "../project/active_clips";
import { output_enabled, type MediaItem, type Output, type RenderQuality, type Sequence, type Surface } from "../project/model";
import { PlaybackStartSyncProvider } from "../engine/PlaybackStartSyncProvider";
import { use_displayed_playback_time } from "../engine/use_displayed_playback_time";
import type { PlaybackClockHolder } from "../engine/playback_clock";
import { useI18n } from "../shell/i18n/I18nProvider";
import { quad_bounds, quads_bounds, sequence_base_quad, type Quad, type Rect, type ViewTransform } from "./geometry";
import { PreviewLayerRenderer } from "./PreviewLayerRenderer";
import { alpha_proxy_warning, describe_preview_source } from "./preview_sources";
import { EMPTY_PREVIEW_STATUS, type PreviewStatus } from "./preview_statistics";
import { build_surface_render_plans, targets_with_pending_alpha_proxy } from "./render_plans";
import { SurfaceProjectionPreview } from "./SurfaceProjectionPreview";
import "./preview.css";

export interface PreviewStageProps {
  activeSequence: Sequence | null;
  currentTime: number;
  isPlaying: boolean;
  isSeeking?: boolean;
  playbackDuration?: number;
  playbackRate?: number;
  playbackClockRef?: PlaybackClockHolder | null;
  mediaItems: readonly MediaItem[];
  sequences: readonly Sequence[];
  surfaces: readonly Surface[];
  outputs?: readonly Output[];
  renderSurfaceProjections?: boolean;
  useActiveSequenceAsSurfaceProjectionFallback?: boolean;
  hideProjectionGuides?: boolean;
  previewQuality: RenderQuality;
  previewQualityControl?: ReactNode;
  useSeekingProxy?: boolean;
  maxRenderFps?: number;
  nativeEngineWarning?: string | null;
  showFps?: boolean;
  onPreviewStatus?: (status: PreviewStatus) => void;
}

export const INITIAL_VIEW: ViewTransform = { x: 0, y: 0, scale: 0.34 };
const FIT_MARGIN_PX = 96;

/** The scale and offset that centre the bounds in a w x h element with a margin. */
export function fit_view_to_bounds(width: number, height: number, bounds: Rect, maxScale: number): ViewTransform {
  const spanX = Math.max(bounds.width, 1);
  const spanY = Math.max(bounds.height, 1);
  const scale = Math.min(maxScale, Math.max(0.08, Math.min(Math.max(1, width - FIT_MARGIN_PX) / spanX, Math.max(1, height - FIT_MARGIN_PX) / spanY)));
  return { x: width / 2 - (bounds.x + bounds.width / 2) * scale, y: height / 2 - (bounds.y + bounds.height / 2) * scale, scale };
}

/** What the view fits: the sequence (unless projecting), the surfaces' areas and the enabled outputs. */
export function edit_content_bounds(sequence: Sequence | null, surfaces: readonly Surface[], outputs: readonly Output[], projecting: boolean): Rect {
  const quads: Quad[] = [];
  if (sequence && !projecting) quads.push(sequence_base_quad(sequence));
  if (!projecting) quads.push(...surfaces.map((surface) => surface.sourceUv));
  quads.push(...surfaces.map((surface) => surface.outputTransform));
  quads.push(...outputs.filter(output_enabled).map((output) => output.transform));
  if (quads.length === 0) return projecting ? { x: 0, y: 0, width: 16 / 9, height: 1 } : { x: 0, y: 0, width: 1920, height: 1080 };
  return quads_bounds(quads);
}

const points = (quad: Quad, view: ViewTransform) =>
  [quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft].map((p) => `${p.x * view.scale + view.x},${p.y * view.scale + view.y}`).join(" ");

function same_status(a: PreviewStatus, b: PreviewStatus): boolean {
  return (Object.keys(a) as (keyof PreviewStatus)[]).every((key) => a[key] === b[key]);
}

export function PreviewStage(props: PreviewStageProps) {
  const { t } = useI18n();
  const {
    activeSequence,
    isPlaying,
    isSeeking = false,
    playbackRate = 1,
    mediaItems,
    sequences,
    surfaces,
    outputs = [],
    renderSurfaceProjections = false,
    useActiveSequenceAsSurfaceProjectionFallback = true,
    hideProjectionGuides = false,
    previewQuality,
    useSeekingProxy = false,
    showFps = true,
  } = props;
  const elementRef = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [view, setView] = useState(INITIAL_VIEW);
  const [overlayOpen, setOverlayOpen] = useState(false);
  const [status, setStatus] = useState(EMPTY_PREVIEW_STATUS);
  const statusRef = useRef(EMPTY_PREVIEW_STATUS);

  const enabledSurfaces = useMemo(() => surfaces.filter((surface) => surface.enabled), [surfaces]);
  const duration = useMemo(() => {
    if (props.playbackDuration !== undefined) return props.playbackDuration;
    if (renderSurfaceProjections && enabledSurfaces.length > 0) {
      return Math.max(
        ...enabledSurfaces.map((surface) => {
          const source = sequences.find((sequence) => sequence.id === surface.sourceSequenceId);
          return (surface.timelineOffset ?? 0) + Math.max(0.1, source?.outPoint ?? source?.duration ?? 0);
        }),
      );
    }
    return activeSequence?.duration;
  }, [props.playbackDuration, renderSurfaceProjections, enabledSurfaces, sequences, activeSequence]);
  const time = use_displayed_playback_time(props.currentTime, isPlaying, props.playbackClockRef, duration, activeSequence?.fps);

  const bounds = useMemo(() => edit_content_bounds(activeSequence, surfaces, outputs, renderSurfaceProjections), [activeSequence, surfaces, outputs, renderSurfaceProjections]);
  const maxScale = Math.max(bounds.width, 1) <= 32 && Math.max(bounds.height, 1) <= 32 ? 4096 : 2;

  useLayoutEffect(() => {
    const element = elementRef.current;
    if (!element) return undefined;
    const measure = () => setSize({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", measure);
      return () => window.removeEventListener("resize", measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Refitted on a new sequence size, a change of projection or a resize.
  const fitKey = `${activeSequence?.id}:${activeSequence?.width}:${activeSequence?.height}:${renderSurfaceProjections}:${size.width}x${size.height}`;
  useLayoutEffect(() => {
    if (size.width <= 0 || size.height <= 0) return;
    setView(fit_view_to_bounds(size.width, size.height, bounds, maxScale));
    // Only the triggers above refit; editing a quad must not move the view.
  }, [fitKey]);

  const activeClips = useMemo(
    () => (activeSequence ? evaluate_active_visual_clips(activeSequence, time, mediaItems, sequences) : []),
    [activeSequence, time, mediaItems, sequences],
  );
  const plans = useMemo(
    () => (renderSurfaceProjections ? build_surface_render_plans(surfaces, sequences, useActiveSequenceAsSurfaceProjectionFallback ? activeSequence : null, time) : null),
    [renderSurfaceProjections, surfaces, sequences, useActiveSequenceAsSurfaceProjectionFallback, activeSequence, time],
  );
  const pendingAlpha = useMemo(() => (plans ? targets_with_pending_alpha_proxy(plans, mediaItems, sequences) : []), [plans, mediaItems, sequences]);
  const planSourceBounds = useMemo(() => {
    const targets = plans?.flatMap((plan) => plan.targets).filter((target) => target.enabled) ?? [];
    return targets.length > 0 ? quads_bounds(targets.map((target) => target.sourceQuad)) : null;
  }, [plans]);

  const { onPreviewStatus } = props;
  const report = useCallback(
    (next: PreviewStatus) => {
      if (same_status(statusRef.current, next)) return;
      statusRef.current = next;
      setStatus(next);
      onPreviewStatus?.(next);
    },
    [onPreviewStatus],
  );

  const shared = { isPlaying, isSeeking, playbackRate, useSeekingProxy, view, onPreviewStatus: report };
  const source = describe_preview_source(activeClips, previewQuality, isSeeking, useSeekingProxy, false, t);
  const warning = alpha_proxy_warning(activeClips, previewQuality, isSeeking, useSeekingProxy);
  const overlayLabel = overlayOpen ? "Hide output view details" : "Show output view details";
  const showSequence = activeSequence !== null && !renderSurfaceProjections;

  return (
    <div
      ref={elementRef}
      className="preview-canvas"
      data-view-scale={view.scale}
      data-view-x={view.x}
      data-view-y={view.y}
      data-render-path={plans ? "webgl-surface-projection" : "webgl-preview"}
      onContextMenu={(event) => event.preventDefault()}
    >
      <PlaybackStartSyncProvider playing={isPlaying} seeking={isSeeking}>
        {plans ? (
          <SurfaceProjectionPreview {...shared} renderPlans={plans} projectionOutputSourceBounds={planSourceBounds} previewQuality={previewQuality} mediaItems={mediaItems} sequences={sequences} />
        ) : activeSequence ? (
          <PreviewLayerRenderer {...shared} activeVisualClips={activeClips} sequence={activeSequence} previewQuality={previewQuality} maxRenderFps={props.maxRenderFps} />
        ) : null}
      </PlaybackStartSyncProvider>
      <svg className="preview-svg" aria-label="Interactive preview canvas" width={size.width} height={size.height}>
        {showSequence && <polygon className="preview-sequence-bounds" points={points(sequence_base_quad(activeSequence), view)} />}
        {outputs.filter(output_enabled).map((output) => (
          <polygon key={output.id} className="preview-output-guide" points={points(output.transform, view)}>
            <title>{output.name}</title>
          </polygon>
        ))}
        {!hideProjectionGuides &&
          enabledSurfaces.map((surface) => (
            <polygon key={surface.id} className="preview-projection-guide" points={points(surface.outputTransform, view)}>
              <title>{surface.name}</title>
            </polygon>
          ))}
      </svg>
      {pendingAlpha.map((target) => {
        const box = quad_bounds(target.transform);
        return (
          <div
            key={target.id}
            className="surface-proxy-loading"
            role="status"
            style={{ left: (box.x + box.width / 2) * view.scale + view.x, top: (box.y + box.height / 2) * view.scale + view.y }}
          >
            <span className="surface-proxy-spinner" aria-hidden="true" />
            Generating alpha proxy...
          </div>
        );
      })}
      <div className={`preview-overlay${overlayOpen ? " preview-overlay-open" : ""}`}>
        <button type="button" className="preview-overlay-toggle" aria-label={overlayLabel} title={overlayLabel} aria-expanded={overlayOpen} onClick={() => setOverlayOpen(!overlayOpen)}>
          ...
        </button>
        {overlayOpen && (
          <div className="preview-overlay-details">
            {props.previewQualityControl}
            <span className="preview-overlay-source">{source}</span>
            {warning && <span className="proxy-warning">{warning}</span>}
            {props.nativeEngineWarning && <span className="native-warning">{props.nativeEngineWarning}</span>}
            {showFps && <span className="preview-overlay-fps">{status.fps === null ? "-- fps" : `${status.fps} fps`}</span>}
          </div>
        )}
      </div>
    </div>
  );
}
