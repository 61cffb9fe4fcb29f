// The preview stage as the editor's preview panel shows it: it reads the
// project store and the frame itself.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { active_sequence } from "../project/selection";
import { useProjectStore } from "../project/use_project_store";
import type { PlaybackClockHolder } from "../engine/playback_clock";
import { useFrame } from "../shell/frame_context";
import { PreviewStage } from "./PreviewStage";
import { adapt_preview_quality, reset_adaptation } from "./preview_quality";
import type { PreviewStatus } from "./preview_statistics";
import { selection_in_sequence, view_mode_of_selection } from "./view_modes";

/** The preview's frame-rate cap in the "fps-limit" preview mode. */
export const LIMITED_PREVIEW_FPS = 15;

export function EditorPreviewStage({ qualityControl, playbackClockRef }: { qualityControl?: ReactNode; playbackClockRef?: PlaybackClockHolder | null }) {
  const project = useProjectStore((state) => state.project);
  const selection = useProjectStore((state) => state.selection);
  const currentTime = useProjectStore((state) => state.currentTime);
  const isPlaying = useProjectStore((state) => state.isPlaying);
  const isSeeking = useFrame((state) => state.isSeeking);
  const rate = useFrame((state) => state.playbackRate);
  const adaptive = useFrame((state) => state.previewQualityAuto);
  const manual = useFrame((state) => state.previewQualityManual);
  const mode = useFrame((state) => state.editorPreviewMode);
  const outputsOpen = useFrame((state) => state.outputWindowsOpen);
  const nativeIssue = useFrame((state) => state.nativeIssue);
  const sequence = active_sequence(project) ?? null;
  const fps = sequence?.fps;

  // The automatic quality adapts to the preview's own reports; a new menu choice starts it afresh.
  const adaptation = useRef(reset_adaptation(manual, performance.now()));
  const [adapted, setAdapted] = useState(manual);
  useEffect(() => {
    adaptation.current = reset_adaptation(manual, performance.now());
    setAdapted(manual);
  }, [manual, adaptive]);
  const context = useRef({ adaptive, manual, playing: isPlaying, seeking: isSeeking, fps });
  context.current = { adaptive, manual, playing: isPlaying, seeking: isSeeking, fps };
  const onPreviewStatus = useCallback((status: PreviewStatus) => {
    const { adaptive: on, manual: chosen, playing, seeking, fps: sequenceFps } = context.current;
    adaptation.current = adapt_preview_quality(adaptation.current, { status, manual: chosen, adaptive: on, playing, seeking, sequenceFps, now: performance.now() });
    setAdapted(adaptation.current.quality);
  }, []);
  const quality = adaptive ? adapted : manual;

  const flags = view_mode_of_selection(selection, null, selection_in_sequence(project, selection, sequence));
  return (
    <PreviewStage
      activeSequence={sequence}
      currentTime={currentTime}
      isPlaying={isPlaying}
      isSeeking={isSeeking}
      playbackRate={rate}
      playbackClockRef={playbackClockRef}
      mediaItems={project.mediaItems}
      sequences={project.sequences}
      surfaces={project.surfaces}
      outputs={project.outputs}
      renderSurfaceProjections={flags.renderSurfaceProjections && project.surfaces.length > 0}
      useActiveSequenceAsSurfaceProjectionFallback={flags.useActiveSequenceAsSurfaceFallback}
      hideProjectionGuides={flags.hideProjectionGuides}
      previewQuality={mode === "quality-limit" && outputsOpen ? "240p" : quality}
      previewQualityControl={qualityControl}
      maxRenderFps={mode === "fps-limit" ? LIMITED_PREVIEW_FPS : undefined}
      useSeekingProxy
      nativeEngineWarning={nativeIssue}
      onPreviewStatus={onPreviewStatus}
    />
  );
}
