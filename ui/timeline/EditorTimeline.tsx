// The editor's timeline panel: reads the project store through selectors and
// maps the panel's callbacks to store actions, redirected to surface offsets
// and sequence ranges while the all-surface timeline is shown.
import { useMemo, type ReactNode } from "react";
import { all_surface_timeline_edits } from "../project/all_surface_edits";
import type { Surface } from "../project/model";
import { projectStore } from "../project/store";
import type { PlacementOptions } from "../project/timeline_edits";
import { useProjectStore } from "../project/use_project_store";
import { shown_timeline, shows_all_surface_timeline } from "./shown_timeline";
import { TimelinePanel, type TimelineCacheRange, type TimelineCallbacks } from "./TimelinePanel";
import type { SurfaceLabel } from "./TimelineLayerRow";
import {
  all_surface_override_access,
  set_pixels_per_second,
  set_snap_enabled,
  set_timeline_seeking,
  useTimelineView,
} from "./view_store";

/** The media import wrappers of the editor's drop handling, for browser files. */
export interface TimelineMediaImport {
  toLayer(files: File[], layerId: string, time: number): void;
  toNewLayer(files: File[], time: number, options: PlacementOptions): void;
  toNewSurfaces(files: File[]): void;
  fromDialogToNewSurfaces?(): void;
}

export interface EditorTimelineProps {
  /** The engine's decoded ranges, drawn while the native engine is on. */
  cacheRanges?: readonly TimelineCacheRange[];
  nativeEngineOn?: boolean;
  /** The transport's scrubbing flag; the timeline's own view state without one. */
  setSeeking?(seeking: boolean): void;
  mediaImport?: TimelineMediaImport;
  sourceMarks?(mediaId: string): { sourceIn: number; sourceOut: number } | undefined;
  renderSurfaceThumbnail?(surface: Surface, selected: boolean): ReactNode;
}

const NO_RANGES: readonly TimelineCacheRange[] = [];
const DELETABLE = new Set(["projectionTarget", "videoLayer", "audioLayer", "visualClip", "audioClip"]);

function sequence_callbacks(props: EditorTimelineProps): TimelineCallbacks {
  const store = projectStore;
  const active_id = () => store.getState().project.activeSequenceId;
  const with_active = (fn: (id: string) => void) => () => {
    const id = active_id();
    if (id !== undefined) fn(id);
  };
  return {
    addMediaToTimeline: (...args) => store.addMediaToTimeline(...args),
    addMediaToNewVideoLayer: (...args) => store.addMediaToNewVideoLayer(...args),
    addMediaItemToNewSurface: (mediaId) => store.addMediaItemToNewSurface(mediaId),
    addParticleClip: (preset) => store.addParticleClip(preset),
    createParticleSurface: (preset) => store.createParticleSurface(preset),
    createTextSurface: () => store.createTextSurface(),
    addTextClip: () => store.addTextClip(),
    addVideoLayer: () => store.addVideoLayer(),
    moveVideoLayers: (ids, index) => store.moveVideoLayers(ids, index),
    moveClip: (...args) => store.moveClip(...args),
    moveClipPreview: (...args) => store.moveClipPreview(...args),
    moveClipToNewLayer: (...args) => store.moveClipToNewLayer(...args),
    resizeClip: (...args) => store.resizeClip(...args),
    resizeClipPreview: (...args) => store.resizeClipPreview(...args),
    setClipFade: (...args) => store.setClipFade(...args),
    setClipFadePreview: (...args) => store.setClipFadePreview(...args),
    setCurrentTime: (time) => store.setCurrentTime(time),
    setLayerSelection: (id, additive) => store.setLayerSelection(id, additive),
    clearLayerSelection: () => store.clearLayerSelection(),
    splitSelectedClip: () => store.splitSelectedClip(),
    trimSelectedClipStart: () => store.trimSelectedClipStart(),
    trimSelectedClipEnd: () => store.trimSelectedClipEnd(),
    setInPoint: (time) => with_active((id) => store.setSequenceInPoint(id, time))(),
    setOutPoint: (time) => with_active((id) => store.setSequenceOutPoint(id, time))(),
    clearInPoint: with_active((id) => store.clearSequenceInPoint(id)),
    clearOutPoint: with_active((id) => store.clearSequenceOutPoint(id)),
    selectVideoClip: (id) => store.select({ type: "visualClip", id }),
    selectAudioClip: (id) => store.select({ type: "audioClip", id }),
    selectVideoLayer: (id) => store.select({ type: "videoLayer", id }),
    selectAudioLayer: (id) => store.select({ type: "audioLayer", id }),
    deleteSelection: (options) => {
      if (store.getState().selectedMediaItemIds.length > 0) store.deleteSelectedMediaItems();
      else store.deleteSelected(options);
    },
    ...(props.mediaImport
      ? {
          importFilesToLayer: props.mediaImport.toLayer,
          importFilesToNewLayer: props.mediaImport.toNewLayer,
          importFilesToNewSurfaces: props.mediaImport.toNewSurfaces,
          ...(props.mediaImport.fromDialogToNewSurfaces ? { importMediaToNewSurfacesFromDialog: props.mediaImport.fromDialogToNewSurfaces } : {}),
        }
      : {}),
    ...(props.sourceMarks ? { sourceMarks: props.sourceMarks } : {}),
    setSeeking: props.setSeeking ?? set_timeline_seeking,
  };
}

function all_surface_callbacks(props: EditorTimelineProps): TimelineCallbacks {
  const base = sequence_callbacks(props);
  const edits = all_surface_timeline_edits(projectStore, all_surface_override_access);
  return {
    ...base,
    moveClip: edits.moveClip,
    moveClipPreview: edits.moveClipPreview,
    moveClipToNewLayer: edits.moveClipToNewLayer,
    resizeClip: edits.resizeClip,
    resizeClipPreview: edits.resizeClipPreview,
    setClipFade: edits.setClipFade,
    setClipFadePreview: edits.setClipFadePreview,
    moveVideoLayers: edits.moveVideoLayers,
    selectVideoLayer: edits.selectVideoLayer,
    selectVideoClip: edits.selectVideoClip,
    selectAudioClip: edits.selectAudioClip,
    selectAudioLayer: edits.selectAudioLayer,
    setInPoint: edits.setInPoint,
    setOutPoint: edits.setOutPoint,
    clearInPoint: edits.clearInPoint,
    clearOutPoint: edits.clearOutPoint,
  };
}

export function EditorTimeline(props: EditorTimelineProps) {
  const project = useProjectStore((state) => state.project);
  const selection = useProjectStore((state) => state.selection);
  const selectedLayerIds = useProjectStore((state) => state.selectedLayerIds);
  const selectedSurfaceIds = useProjectStore((state) => state.selectedSurfaceIds);
  const mediaSelected = useProjectStore((state) => state.selectedMediaItemIds.length > 0);
  const playhead = useProjectStore((state) => state.currentTime);
  const pixelsPerSecond = useTimelineView((view) => view.pixelsPerSecond);
  const snapEnabled = useTimelineView((view) => view.snapEnabled);
  const overrides = useTimelineView((view) => view.overrides);

  const shown = useMemo(() => shown_timeline(project, selection, selectedSurfaceIds, overrides), [project, selection, selectedSurfaceIds, overrides]);
  const { mediaImport, sourceMarks, setSeeking, renderSurfaceThumbnail } = props;
  const callbacks = useMemo(() => {
    const wired = { mediaImport, sourceMarks, setSeeking } as EditorTimelineProps;
    return shown.allSurface ? all_surface_callbacks(wired) : sequence_callbacks(wired);
  }, [shown.allSurface, mediaImport, sourceMarks, setSeeking]);

  const surfaceLabels = useMemo(() => {
    if (!shown.allSurface) return undefined;
    const labels = new Map<string, SurfaceLabel>();
    project.surfaces.forEach((surface, index) => {
      const selected = selectedSurfaceIds.includes(surface.id);
      labels.set(surface.id, {
        name: surface.name || `Surface ${index + 1}`,
        enabled: surface.enabled,
        thumbnail: renderSurfaceThumbnail?.(surface, selected),
      });
    });
    return labels;
  }, [shown.allSurface, project.surfaces, selectedSurfaceIds, renderSurfaceThumbnail]);

  const active = shown.sequence !== null && shown.sequence.id === project.activeSequenceId;
  const editable = active || shown.allSurface;
  const noSurfaceSelected = selectedSurfaceIds.length === 0;
  return (
    <TimelinePanel
      sequence={shown.sequence}
      allSurface={shown.allSurface}
      playhead={playhead}
      mediaItems={project.mediaItems}
      cacheRanges={props.cacheRanges ?? NO_RANGES}
      nativeEngineOn={props.nativeEngineOn ?? false}
      pixelsPerSecond={pixelsPerSecond}
      setPixelsPerSecond={set_pixels_per_second}
      snapEnabled={snapEnabled}
      setSnapEnabled={set_snap_enabled}
      selectedType={selection.type}
      selectedId={selection.id}
      selectedLayerIds={shown.allSurface ? selectedSurfaceIds : selectedLayerIds}
      readOnly={!editable}
      canEditRange={editable}
      createSurfaceFromMediaDrop={shows_all_surface_timeline(selection, selectedSurfaceIds)}
      noSurfaceSelected={noSurfaceSelected}
      showAddRow={shown.allSurface || !noSurfaceSelected}
      canDelete={mediaSelected || DELETABLE.has(selection.type)}
      surfaceLabels={surfaceLabels}
      callbacks={callbacks}
    />
  );
}

