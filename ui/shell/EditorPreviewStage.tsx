// The preview stage as the editor's preview panel shows it: it reads the
// project store, the transport, the engine and the frame itself. The surface
// panes beside it share its playback, selections and edit actions.
import { useCallback, useEffect, useMemo, useRef, type ReactNode } from "react";
import { useEditorTransport, useNativeEngineValue, useTransportState } from "../engine/EditorEngineProvider";
import { projectStore } from "../project/store";
import { useProjectStore, useStoreSelector } from "../project/use_project_store";
import { useFrame, useFrameStore } from "./frame_context";
import { preview_render_quality } from "./frame_store";
import { side_pane } from "./editor_views";
import { useEditorViews } from "./use_editor_views";
import { useTimelineView } from "../timeline/view_store";
import { PreviewStage } from "../preview/PreviewStage";
import { adapt_preview_quality, reset_adaptation } from "../preview/preview_quality";
import type { PreviewStatus } from "../preview/preview_statistics";
import { stage_actions_of } from "../preview/stage_sessions";
import type { SurfaceContextMenu } from "../preview/use_stage_editing";
import { selection_in_sequence, view_mode_of_selection, view_mode_override } from "./view_modes";

/** The preview's frame-rate cap in the "fps-limit" preview mode. */
export const LIMITED_PREVIEW_FPS = 15;

/** What every stage of the editor is handed: playback, the project's lists, the selections, snapping and the store's edits. */
export function useEditorStageInputs(internal: boolean) {
  const frame = useFrameStore();
  const transport = useEditorTransport();
  const { isScrubbing, playbackRate, freezeTime } = useTransportState();
  const project = useProjectStore((state) => state.project);
  const selection = useProjectStore((state) => state.selection);
  const selectedSurfaceIds = useProjectStore((state) => state.selectedSurfaceIds);
  const selectedOutputIds = useProjectStore((state) => state.selectedOutputIds);
  const selectedLayerIds = useProjectStore((state) => state.selectedLayerIds);
  const snapEnabled = useTimelineView((view) => view.snapEnabled);
  const currentTime = useProjectStore((state) => state.currentTime);
  const isPlaying = useProjectStore((state) => state.isPlaying);
  const quality = useStoreSelector(frame, preview_render_quality);
  const mode = useFrame((state) => state.editorPreviewMode);
  const outputsOpen = useFrame((state) => state.outputWindowsOpen);

  // While outputs play in the "freeze" mode the stage stays on the frame where playback started.
  const frozen = outputsOpen && isPlaying && mode === "freeze";
  const actions = useMemo(() => stage_actions_of(projectStore), []);
  // A surface's menu on a stage: the surface is selected first, then the projection item menu opens at the pointer.
  const onSurfaceContextMenu = useCallback<SurfaceContextMenu>(
    (event, surfaceId, corners, reset) => {
      event.preventDefault();
      if (!projectStore.getState().selectedSurfaceIds.includes(surfaceId)) projectStore.select({ type: "projectionTarget", id: surfaceId });
      const menu = { type: "surface" as const, id: surfaceId, internal, x: event.clientX, y: event.clientY };
      frame.openPopup("projectionItemMenu", { ...menu, ...(corners ? { pointKeys: corners } : {}), ...(reset ? { reset } : {}) });
    },
    [frame, internal],
  );
  const onSurfaceTransformReset = useCallback(() => frame.setSurfaceTutorialShownAt(null), [frame]);
  return {
    project,
    mode,
    stage: {
      currentTime: frozen ? freezeTime : currentTime,
      isPlaying: isPlaying && !frozen,
      isSeeking: isScrubbing,
      playbackRate,
      playbackClockRef: frozen ? null : transport.clock,
      playbackDuration: transport.playRange().end,
      mediaItems: project.mediaItems,
      sequences: project.sequences,
      selection,
      selectedSurfaceIds,
      selectedOutputIds,
      selectedLayerIds,
      snapEnabled,
      ...actions,
      onSurfaceContextMenu,
      onSurfaceTransformReset,
      previewQuality: quality,
      useSeekingProxy: true,
    },
  };
}

export function EditorPreviewStage({ qualityControl }: { qualityControl?: ReactNode }) {
  const frame = useFrameStore();
  const { project, mode, stage } = useEditorStageInputs(false);
  const { selection, isPlaying: playing, isSeeking: isScrubbing } = stage;
  const adaptive = useFrame((state) => state.previewQualityAuto);
  const manual = useFrame((state) => state.previewQualityManual);
  const nativeIssue = useNativeEngineValue((state) => state.issue);
  const nativeEngine = useNativeEngineValue((state) => state.enabled);
  // The pane beside the stage says which mode the selection puts it in.
  const override = useProjectStore((state) => view_mode_override(side_pane(state)));
  const { previewSequence: sequence } = useEditorViews();
  const fps = sequence?.fps;

  // The automatic quality adapts to the preview's own reports; a new menu choice starts it afresh.
  const adaptation = useRef(reset_adaptation(manual, performance.now()));
  useEffect(() => {
    adaptation.current = reset_adaptation(manual, performance.now());
  }, [manual, adaptive]);
  const context = useRef({ adaptive, manual, playing, seeking: isScrubbing, fps });
  context.current = { adaptive, manual, playing, seeking: isScrubbing, fps };
  const onPreviewStatus = useCallback(
    (status: PreviewStatus) => {
      const { adaptive: on, manual: chosen, playing: running, seeking, fps: sequenceFps } = context.current;
      adaptation.current = adapt_preview_quality(adaptation.current, { status, manual: chosen, adaptive: on, playing: running, seeking, sequenceFps, now: performance.now() });
      if (on) frame.setPreviewQualityAutoLevel(adaptation.current.quality);
    },
    [frame],
  );

  const flags = view_mode_of_selection(selection, override, selection_in_sequence(project, selection, sequence));
  return (
    <PreviewStage
      {...stage}
      activeSequence={sequence}
      surfaces={project.surfaces}
      outputs={project.outputs}
      showEditingControls={flags.showEditingControls}
      renderSurfaceProjections={flags.renderSurfaceProjections && project.surfaces.length > 0}
      useActiveSequenceAsSurfaceProjectionFallback={flags.useActiveSequenceAsSurfaceFallback}
      hideProjectionGuides={flags.hideProjectionGuides}
      bakeContext={project}
      previewQualityControl={qualityControl}
      maxRenderFps={mode === "fps-limit" ? LIMITED_PREVIEW_FPS : fps}
      nativeEngine={nativeEngine}
      nativeEngineWarning={nativeIssue}
      onPreviewStatus={onPreviewStatus}
    />
  );
}
