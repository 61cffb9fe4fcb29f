// The media area's pieces in the frame: the library in the Media tab, the
// source viewer as the preview's side pane, the HAP section in the inspector,
// and the editor-wide media work (drops, background proxies and HAP).
import { useEffect, useRef, type MouseEvent } from "react";
import { useNativeEngineValue } from "../engine/EditorEngineProvider";
import { useBackgroundMediaJobs } from "../media/background_jobs";
import { install_media_drop_handling } from "../media/drop_handling";
import { optimize_media_to_hap, hap_generation_on } from "../media/hap_conversion";
import { MediaLibrary } from "../media/MediaLibrary";
import { sequenceThumbnailStore } from "../media/SequenceThumbnails";
import { NativeOptimizationSection } from "../media/NativeOptimizationSection";
import { add_source_item, source_add_creates_surface, SourceVideoPane } from "../media/SourceVideoPane";
import type { FileMediaItem } from "../project/model";
import { round2 } from "../project/numbers";
import { useProjectStore, useStoreSelector } from "../project/use_project_store";
import type { SourceVideo } from "./editor_commands";
import { useFrame, useFrameStore } from "./frame_context";
import type { FrameState, FrameStore } from "./frame_store";

/** The source viewer's video element while it is on screen, for the I and O keys. */
export const sourceVideoRef: { current: SourceVideo | null } = { current: null };

export function EditorMediaLibrary({ onImport }: { onImport: () => void }) {
  const frame = useFrameStore();
  const openMenu = (event: MouseEvent) => frame.openPopup("mediaContextMenu", { x: event.clientX, y: event.clientY });
  const sequenceThumbnails = useStoreSelector(sequenceThumbnailStore, (state) => state.thumbnails);
  return <MediaLibrary onItemContextMenu={openMenu} onImport={onImport} sequenceThumbnails={sequenceThumbnails} />;
}

export function SourceVideoSidePane({ mediaItemId }: { mediaItemId: string }) {
  const frame = useFrameStore();
  const item = useProjectStore((state) => state.project.mediaItems.find((candidate) => candidate.id === mediaItemId));
  const marks = useFrame((state) => state.sourceMarks[mediaItemId]);
  const createsSurface = useProjectStore(source_add_creates_surface);
  const video = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    sourceVideoRef.current = video.current ? { mediaItemId, element: video.current } : null;
    return () => {
      sourceVideoRef.current = null;
    };
  });
  if (!item) return null;
  const duration = item.duration ?? 0;
  const inPoint = Math.min(marks?.inPoint ?? 0, duration);
  const outPoint = Math.min(marks?.outPoint ?? duration, duration);
  return (
    <SourceVideoPane
      addButtonLabel={createsSurface ? "Create Surface" : "Add at Current Time"}
      duration={duration}
      inPoint={inPoint}
      outPoint={outPoint}
      item={item}
      videoRef={video}
      onAddAtCurrentTime={() => add_source_item(item, frame.getState().sourceMarks[item.id])}
      onSetIn={(time) => frame.setSourceMarks(item.id, { inPoint: round2(Math.min(time, outPoint)) })}
      onSetOut={(time) => frame.setSourceMarks(item.id, { outPoint: round2(Math.max(time, inPoint)) })}
    />
  );
}

/** The inspector's media section for a focused video item; nothing otherwise. */
export function MediaInspector() {
  const item = useProjectStore((state) => {
    const focused = state.focusedSelection ?? state.selection;
    if (focused.type !== "mediaItem") return undefined;
    const found = state.project.mediaItems.find((candidate) => candidate.id === focused.id);
    return found?.type === "video" ? (found as FileMediaItem) : undefined;
  });
  const conditions = { engineOn: useNativeEngineValue((state) => state.enabled), nativeSource: useFrame((state) => state.webmAlphaNativeSource) };
  if (!item) return null;
  return <NativeOptimizationSection item={item} hapGenerationOn={hap_generation_on(conditions)} onOptimize={() => void optimize_media_to_hap(item.id, conditions)} />;
}

/** Installed once by the editor (outside its frame provider): document-wide drops and the background work. */
export function useEditorMediaWork(frame: FrameStore, engineOn: boolean): void {
  useEffect(() => install_media_drop_handling({ sourceMarks: (id) => frame.getState().sourceMarks[id] }), [frame]);
  const read = <T,>(selector: (state: FrameState) => T) => useStoreSelector(frame, selector);
  const auto = read((state) => state.previewQualityAuto);
  const manual = read((state) => state.previewQualityManual);
  useBackgroundMediaJobs({
    previewQuality: auto ? "auto" : manual,
    outputQuality: read((state) => state.outputQuality),
    engineOn,
    nativeSource: read((state) => state.webmAlphaNativeSource),
    ffmpeg: read((state) => state.mediaToolsStatus?.ffmpeg === true),
  });
}
