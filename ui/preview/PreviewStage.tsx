// The editor's preview: the composition (the active sequence, the surfaces
// projected onto the shared canvas, or a selected output's baked video) in a
// view that fits, zooms and pans, the SVG layer that edits the selection's
// quads, and an overlay naming the preview's source and rate.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { evaluate_active_visual_clips } from "../project/active_clips";
import { surfaces_play_end } from "../project/sequence_ranges";
import type { BakeProjectContext } from "../bake_rules/bake_signature";
import { bake_quality } from "../bake_rules/baked_output";
import { useBakedOutput } from "../bake_rules/use_baked_output";
import { output_enabled, type MediaItem, type Output, type RenderQuality, type Sequence, type Surface } from "../project/model";
import type { Selection } from "../project/selection";
import { PlaybackStartSyncProvider } from "../engine/PlaybackStartSyncProvider";
import { use_displayed_playback_time } from "../engine/use_displayed_playback_time";
import type { PlaybackClockHolder } from "../engine/playback_clock";
import { useI18n } from "../i18n/I18nProvider";
import { baked_stage_clip } from "./baked_stage_clip";
import { PreviewLayerRenderer } from "./PreviewLayerRenderer";
import { enabled_source_bounds } from "./preview_meshes";
import { alpha_proxy_warning, describe_preview_source } from "./preview_sources";
import { EMPTY_PREVIEW_STATUS, type PreviewStatus } from "./preview_statistics";
import { build_surface_render_plans, targets_with_pending_alpha_proxy } from "./render_plans";
import { quad_centroid, type EditMode } from "./quad_edit";
import type { StageActions } from "./stage_sessions";
import { edit_clamp_bounds, edit_content_bounds, fit_view_to_bounds, INITIAL_VIEW, max_view_scale, zoom_view_at_point } from "./stage_view";
import { StageOverlay } from "./StageOverlay";
import { SurfaceProjectionPreview } from "./SurfaceProjectionPreview";
import { useStageEditing, type SurfaceContextMenu } from "./use_stage_editing";
import "./preview.css";

export interface PreviewStageProps extends StageActions {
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
  selection: Selection;
  selectedSurfaceIds?: readonly string[];
  selectedOutputIds?: readonly string[];
  selectedLayerIds?: readonly string[];
  showEditingControls?: boolean;
  snapEnabled?: boolean;
  surfaceEditMode?: EditMode;
  renderSurfaceProjections?: boolean;
  useActiveSequenceAsSurfaceProjectionFallback?: boolean;
  hideProjectionGuides?: boolean;
  previewQuality: RenderQuality;
  /** The output quality setting: what a bake is checked against where its output sets none. */
  /** The project a selected output's bake is checked against (its signature). */
  bakeContext?: BakeProjectContext;
  previewQualityControl?: ReactNode;
  useSeekingProxy?: boolean;
  maxRenderFps?: number;
  /** The native engine is on: media it plays from HAP is named so in the overlay. */
  nativeEngine?: boolean;
  nativeEngineWarning?: string | null;
  showFps?: boolean;
  onPreviewStatus?: (status: PreviewStatus) => void;
  onSurfaceContextMenu?: SurfaceContextMenu;
  onSurfaceTransformReset?: (surfaceIds: string[]) => void;
}

const NO_IDS: readonly string[] = [];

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
    selection,
    selectedSurfaceIds = NO_IDS,
    selectedOutputIds = NO_IDS,
    selectedLayerIds = NO_IDS,
    showEditingControls = true,
    snapEnabled = true,
    surfaceEditMode = "surface",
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
  const fitScale = useRef(INITIAL_VIEW.scale);
  const [overlayOpen, setOverlayOpen] = useState(false);
  // Only the frame rate is shown: the other figures change every frame and must not re-render the stage.
  const [fps, setFps] = useState(EMPTY_PREVIEW_STATUS.fps);
  const statusRef = useRef(EMPTY_PREVIEW_STATUS);

  const enabledSurfaces = useMemo(() => surfaces.filter((surface) => surface.enabled), [surfaces]);
  const duration = useMemo(() => {
    if (props.playbackDuration !== undefined) return props.playbackDuration;
    if (renderSurfaceProjections && enabledSurfaces.length > 0) return surfaces_play_end(enabledSurfaces, sequences) ?? activeSequence?.duration;
    return activeSequence?.duration;
  }, [props.playbackDuration, renderSurfaceProjections, enabledSurfaces, sequences, activeSequence]);
  const time = use_displayed_playback_time(props.currentTime, isPlaying, props.playbackClockRef, duration, activeSequence?.fps);

  const layout = { projecting: renderSurfaceProjections, mode: surfaceEditMode };
  const bounds = useMemo(
    () => edit_content_bounds({ sequence: activeSequence, sequences, surfaces, outputs, projecting: renderSurfaceProjections, mode: surfaceEditMode }),
    [activeSequence, sequences, surfaces, outputs, renderSurfaceProjections, surfaceEditMode],
  );
  const clamp = useMemo(() => edit_clamp_bounds(bounds, layout), [bounds, layout.projecting, layout.mode]);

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

  // Refitted on a new sequence size, edit mode or projection, and on a resize.
  const fitKey = `${activeSequence?.id}:${activeSequence?.width}:${activeSequence?.height}:${surfaceEditMode}:${renderSurfaceProjections}:${size.width}x${size.height}`;
  useLayoutEffect(() => {
    const fitted = fit_view_to_bounds(size.width, size.height, bounds, max_view_scale(bounds));
    if (!fitted) return;
    fitScale.current = fitted.scale;
    setView(fitted);
    // Only the triggers above refit; editing a quad must not move the view.
  }, [fitKey]);

  // The wheel zooms about the pointer; the page must not scroll meanwhile, so the listener is not passive.
  useEffect(() => {
    const element = elementRef.current;
    if (!element) return undefined;
    const wheel = (event: WheelEvent) => {
      event.preventDefault();
      const box = element.getBoundingClientRect();
      const pointer = { x: event.clientX - box.left, y: event.clientY - box.top };
      setView((current) => zoom_view_at_point(current, pointer, event.deltaY, fitScale.current));
    };
    element.addEventListener("wheel", wheel, { passive: false });
    return () => element.removeEventListener("wheel", wheel);
  }, []);

  const editing = useStageEditing({
    element: elementRef,
    view,
    setView,
    sequence: activeSequence,
    sequences,
    surfaces,
    outputs,
    mediaItems,
    selection,
    selectedSurfaceIds,
    selectedOutputIds,
    selectedLayerIds,
    showEditingControls,
    snapEnabled,
    mode: surfaceEditMode,
    clamp,
    actions: props,
    onSurfaceContextMenu: props.onSurfaceContextMenu,
    onSurfaceTransformReset: props.onSurfaceTransformReset,
  });

  // A selected enabled output with a ready bake shows its baked video instead of the composition.
  const selectedOutput = selection.type === "output" ? (outputs.find((output) => output.id === selection.id) ?? null) : null;
  const bakeOutput = selectedOutput && output_enabled(selectedOutput) ? selectedOutput : null;
  const bakeSequence = sequences.find((sequence) => sequence.id === bakeOutput?.bake.sequenceId) ?? activeSequence;
  const baked = useBakedOutput(bakeOutput, bakeSequence, bake_quality(bakeOutput ?? {}), props.bakeContext);
  const bakedClip = useMemo(
    () => (bakeOutput && bakeSequence && "path" in baked ? baked_stage_clip(bakeOutput, baked.bake, baked.path, bakeSequence, time) : null),
    [bakeOutput, bakeSequence, baked, time],
  );

  const liveClips = useMemo(
    () => (activeSequence ? evaluate_active_visual_clips(activeSequence, time, mediaItems, sequences) : []),
    [activeSequence, time, mediaItems, sequences],
  );
  const activeClips = useMemo(() => (bakedClip ? [bakedClip] : liveClips), [bakedClip, liveClips]);
  const layerSequence = bakedClip ? bakeSequence : activeSequence;
  const plans = useMemo(
    () => (!bakedClip && renderSurfaceProjections ? build_surface_render_plans(surfaces, sequences, useActiveSequenceAsSurfaceProjectionFallback ? activeSequence : null, time) : null),
    [bakedClip, renderSurfaceProjections, surfaces, sequences, useActiveSequenceAsSurfaceProjectionFallback, activeSequence, time],
  );
  const pendingAlpha = useMemo(() => (plans ? targets_with_pending_alpha_proxy(plans, mediaItems, sequences) : []), [plans, mediaItems, sequences]);
  const planSourceBounds = useMemo(() => (plans ? enabled_source_bounds(plans.flatMap((plan) => plan.targets)) : null), [plans]);

  const { onPreviewStatus } = props;
  const report = useCallback(
    (next: PreviewStatus) => {
      if (same_status(statusRef.current, next)) return;
      statusRef.current = next;
      setFps(next.fps);
      onPreviewStatus?.(next);
    },
    [onPreviewStatus],
  );

  const shared = { isPlaying, isSeeking, playbackRate, useSeekingProxy, view, maxRenderFps: props.maxRenderFps, onPreviewStatus: report };
  const source = bakedClip ? t("preview.bakedOutput") : describe_preview_source(activeClips, previewQuality, isSeeking, useSeekingProxy, props.nativeEngine ?? false, t);
  const warning = alpha_proxy_warning(activeClips, previewQuality, isSeeking, useSeekingProxy);
  const overlayLabel = overlayOpen ? t("preview.hideDetails") : t("preview.showDetails");
  const crop = surfaceEditMode === "crop";
  const showSequence = activeSequence !== null && (!renderSurfaceProjections || crop);
  const sequenceSelected = selection.type === "sequence" && selection.id === activeSequence?.id;

  return (
    <div
      ref={elementRef}
      className="preview-canvas"
      data-view-scale={view.scale}
      data-view-x={view.x}
      data-view-y={view.y}
      data-render-path={plans ? "webgl-surface-projection" : "webgl-preview"}
      onContextMenu={(event) => event.preventDefault()}
      onPointerDown={(event) => event.target === event.currentTarget && editing.backgroundDown(event, false)}
    >
      <PlaybackStartSyncProvider playing={isPlaying} seeking={isSeeking}>
        {plans ? (
          <SurfaceProjectionPreview {...shared} renderPlans={plans} projectionOutputSourceBounds={planSourceBounds} previewQuality={previewQuality} mediaItems={mediaItems} sequences={sequences} />
        ) : layerSequence ? (
          <PreviewLayerRenderer {...shared} activeVisualClips={activeClips} sequence={layerSequence} previewQuality={previewQuality} />
        ) : null}
      </PlaybackStartSyncProvider>
      <StageOverlay
        width={size.width}
        height={size.height}
        view={view}
        editing={editing}
        sequence={activeSequence}
        showSequence={showSequence}
        sequenceSelected={sequenceSelected}
        outputs={outputs}
        selectedOutputIds={selectedOutputIds}
        surfaces={surfaces}
        selectedSurfaceIds={selectedSurfaceIds}
        showOutputGuides={!crop}
        showSurfaceGuides={!crop && !hideProjectionGuides && !sequenceSelected}
        onSelectSequence={activeSequence ? () => props.select?.({ type: "sequence", id: activeSequence.id }) : undefined}
        primaryId={selection.id}
      />
      {pendingAlpha.map((target) => {
        const centre = quad_centroid(target.transform);
        return (
          <div
            key={target.id}
            className="surface-proxy-loading"
            role="status"
            style={{ left: centre.x * view.scale + view.x, top: centre.y * view.scale + view.y }}
          >
            <span className="surface-proxy-spinner" aria-hidden="true" />
            {t("preview.alphaProxy")}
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
            <span className="preview-overlay-source" title={source}>{source}</span>
            {warning && <span className="proxy-warning" title={warning}>{warning}</span>}
            {props.nativeEngineWarning && <span className="native-warning" title={props.nativeEngineWarning}>{props.nativeEngineWarning}</span>}
            {showFps && <span className="preview-overlay-fps">{fps === null ? "-- fps" : `${fps} fps`}</span>}
          </div>
        )}
      </div>
    </div>
  );
}
