// The editor's timeline panel: reads the project store through selectors and
// maps the panel's callbacks to store actions, redirected to surface offsets
// and sequence ranges while the all-surface timeline is shown.
import { useMemo, type ReactNode } from "react";
import type { NativeCacheRange } from "../engine/cache_ranges";
import { editor_timeline_sequence } from "../project/play_range";
import { card_makes_surface } from "../media/drop_rules";
import { ALL_SURFACE_SEQUENCE_ID } from "../project/all_surface";
import { all_surface_timeline_edits } from "../project/all_surface_edits";
import type { Surface } from "../project/model";
import { projectStore } from "../project/store";
import { useProjectStore } from "../project/use_project_store";
import { TimelinePanel, type TimelineCallbacks } from "./TimelinePanel";
import type { SurfaceLabel } from "./TimelineLayerRow";
import { all_surface_override_access, set_pixels_per_second, set_snap_enabled, useTimelineView } from "./view_store";

export interface EditorTimelineProps {
  /** The engine's merged decoded ranges, drawn while the native engine is on. */
  cacheRanges?: readonly NativeCacheRange[];
  nativeEngineOn?: boolean;
  /** The transport's scrubbing flag, set while the playhead is dragged. */
  setSeeking?(seeking: boolean): void;
  /** The native dialog that imports media files as new surfaces. */
  importMediaToNewSurfaces?(): void;
  renderSurfaceThumbnail?(surface: Surface, selected: boolean): ReactNode;
}

const NO_RANGES: readonly NativeCacheRange[] = [];
const DELETABLE = new Set(["projectionTarget", "videoLayer", "audioLayer", "visualClip", "audioClip"]);
const not_scrubbing = () => {};

function sequence_callbacks(props: EditorTimelineProps): TimelineCallbacks {
  const store = projectStore;
  const with_active = (fn: (id: string) => void) => {
    const id = store.getState().project.activeSequenceId;
    if (id !== undefined) fn(id);
  };
  return {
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
    setInPoint: (time) => with_active((id) => store.setSequenceInPoint(id, time)),
    setOutPoint: (time) => with_active((id) => store.setSequenceOutPoint(id, time)),
    clearInPoint: () => with_active((id) => store.clearSequenceInPoint(id)),
    clearOutPoint: () => with_active((id) => store.clearSequenceOutPoint(id)),
    selectVideoClip: (id) => store.select({ type: "visualClip", id }),
    selectAudioClip: (id) => store.select({ type: "audioClip", id }),
    selectVideoLayer: (id) => store.select({ type: "videoLayer", id }),
    selectAudioLayer: (id) => store.select({ type: "audioLayer", id }),
    deleteSelection: (options) => {
      if (store.getState().selectedMediaItemIds.length > 0) store.deleteSelectedMediaItems();
      else store.deleteSelected(options);
    },
    ...(props.importMediaToNewSurfaces ? { importMediaToNewSurfacesFromDialog: props.importMediaToNewSurfaces } : {}),
    setSeeking: props.setSeeking ?? not_scrubbing,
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
  // A clip added while a surface stays selected is focused: the timeline highlights it.
  const highlighted = useProjectStore((state) => state.focusedSelection ?? state.selection);
  const selectedLayerIds = useProjectStore((state) => state.selectedLayerIds);
  const selectedSurfaceIds = useProjectStore((state) => state.selectedSurfaceIds);
  const mediaSelected = useProjectStore((state) => state.selectedMediaItemIds.length > 0);
  const cardMakesSurface = useProjectStore(card_makes_surface);
  const playhead = useProjectStore((state) => state.currentTime);
  const pixelsPerSecond = useTimelineView((view) => view.pixelsPerSecond);
  const snapEnabled = useTimelineView((view) => view.snapEnabled);
  const overrides = useTimelineView((view) => view.overrides);

  const sequence = useMemo(() => editor_timeline_sequence({ project, selection, selectedSurfaceIds }, overrides), [project, selection, selectedSurfaceIds, overrides]);
  const allSurface = sequence?.id === ALL_SURFACE_SEQUENCE_ID;
  const { importMediaToNewSurfaces, setSeeking, renderSurfaceThumbnail } = props;
  const callbacks = useMemo(() => {
    const wired: EditorTimelineProps = {};
    if (importMediaToNewSurfaces) wired.importMediaToNewSurfaces = importMediaToNewSurfaces;
    if (setSeeking) wired.setSeeking = setSeeking;
    return allSurface ? all_surface_callbacks(wired) : sequence_callbacks(wired);
  }, [allSurface, importMediaToNewSurfaces, setSeeking]);

  const surfaceLabels = useMemo(() => {
    if (!allSurface) return undefined;
    const labels = new Map<string, SurfaceLabel>();
    project.surfaces.forEach((surface, index) => {
      labels.set(surface.id, {
        name: surface.name || `Surface ${index + 1}`,
        enabled: surface.enabled,
        thumbnail: renderSurfaceThumbnail?.(surface, selectedSurfaceIds.includes(surface.id)),
      });
    });
    return labels;
  }, [allSurface, project.surfaces, selectedSurfaceIds, renderSurfaceThumbnail]);

  // Read-only unless it shows the active sequence or the all-surface timeline.
  const editable = allSurface || (sequence !== null && sequence.id === project.activeSequenceId);
  const noSurfaceSelected = selectedSurfaceIds.length === 0;
  return (
    <TimelinePanel
      sequence={sequence}
      allSurface={allSurface}
      playhead={playhead}
      mediaItems={project.mediaItems}
      cacheRanges={props.cacheRanges ?? NO_RANGES}
      nativeEngineOn={props.nativeEngineOn ?? false}
      pixelsPerSecond={pixelsPerSecond}
      setPixelsPerSecond={set_pixels_per_second}
      snapEnabled={snapEnabled}
      setSnapEnabled={set_snap_enabled}
      selectedType={highlighted.type}
      selectedId={highlighted.id}
      selectedLayerIds={allSurface ? selectedSurfaceIds : selectedLayerIds}
      readOnly={!editable}
      canEditRange={editable}
      createSurfaceFromMediaDrop={cardMakesSurface}
      noSurfaceSelected={noSurfaceSelected}
      showAddRow={allSurface || !noSurfaceSelected}
      canDelete={mediaSelected || DELETABLE.has(selection.type)}
      surfaceLabels={surfaceLabels}
      callbacks={callbacks}
    />
  );
}
