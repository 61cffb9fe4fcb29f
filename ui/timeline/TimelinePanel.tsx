// The timeline of one sequence: ruler, markers, layer rows, add row, menus,
// and the drags that edit clips, layers and the playhead.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type DragEvent,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
} from "react";
import { list_mode, type ListMode } from "../project/selection_actions";
import type { AudioClip, AudioLayer, MediaItem, Sequence, VideoLayer, VisualClip } from "../project/model";
import { round2 } from "../project/numbers";
import { find_clip_in, type SelectionType } from "../project/selection";
import { sequence_content_end, sequence_timeline_extent } from "../project/sequence_ranges";
import type { NativeCacheRange } from "../engine/cache_ranges";
import { current_page_drag, drag_has_files, read_dragged_media_id } from "../media/drag_data";
import { TIMELINE_DROP_TARGET_EVENT, type TimelineDropTargetDetail } from "../media/drop_handling";
import { useI18n } from "../i18n/I18nProvider";
import {
  fade_in_after,
  fade_out_after,
  marker_time,
  no_snap,
  scrub_time,
  trim_end,
  trim_start,
  type MarkerKind,
  type Snap,
} from "./drag_math";
import { insertion_place, type RowKind } from "./insertion_place";
import {
  DEFAULT_DROP_DURATION,
  LABEL_COLUMN_PX,
  lane_content_width,
  MAX_PIXELS_PER_SECOND,
  MIN_PIXELS_PER_SECOND,
  PIXELS_PER_SECOND_STEP,
  ruler_ticks,
  seconds_label,
} from "./geometry";
import { DeleteIcon, SnapIcon, SplitIcon, TrimEndIcon, TrimStartIcon } from "./icons";
import { follow_pointer, set_body_class } from "./pointer_drag";
import { snap_moved_start, snap_points, timeline_snap } from "./snapping";
import type { ClipHandlers, ClipKind, FadeSide, TrimEdge } from "./TimelineClip";
import { TimelineLayerRow, type LabelHandlers, type SurfaceLabel } from "./TimelineLayerRow";
import { TimelineMarkers } from "./TimelineMarkers";
import { TimelineMenu, type MenuEntry } from "./TimelineMenu";
import "./timeline.css";

type AnyClip = VisualClip | AudioClip;

export interface TimelineCallbacks {
  addParticleClip(preset: "spark"): void;
  createParticleSurface(preset: "spark"): void;
  createTextSurface(): void;
  addTextClip(): void;
  addVideoLayer(): void;
  moveVideoLayers(ids: readonly string[], index: number): void;
  moveClip(clipId: string, start: number, startAtDragStart: number, targetLayerId: string | undefined, layerAtDragStart: string | undefined): void;
  moveClipPreview(clipId: string, start: number, targetLayerId?: string): void;
  moveClipToNewLayer(clipId: string, start: number, index: number, kind: "video" | "audio"): void;
  resizeClip(clipId: string, start: number, duration: number, sourceIn: number, startAtDragStart: number, durationAtDragStart: number, sourceInAtDragStart: number): void;
  resizeClipPreview(clipId: string, start: number, duration: number, sourceIn: number): void;
  setClipFade(clipId: string, fadeIn: number, fadeOut: number, fadeInAtDragStart: number, fadeOutAtDragStart: number): void;
  setClipFadePreview(clipId: string, fadeIn: number, fadeOut: number): void;
  setCurrentTime(time: number): void;
  setLayerSelection(id: string, additive: boolean): void;
  clearLayerSelection(): void;
  splitSelectedClip(): void;
  trimSelectedClipStart(): void;
  trimSelectedClipEnd(): void;
  setInPoint(time: number): void;
  setOutPoint(time: number): void;
  clearInPoint(): void;
  clearOutPoint(): void;
  selectVideoClip(id: string): void;
  selectAudioClip(id: string): void;
  selectVideoLayer(id: string, mode: ListMode): void;
  selectAudioLayer(id: string): void;
  deleteSelection(options?: { ripple?: boolean }): void;
  /** The open dialog that makes new surfaces from media files; absent where the window cannot import. */
  importMediaToNewSurfacesFromDialog?(): void;
  setSeeking(seeking: boolean): void;
}

export interface TimelinePanelProps {
  sequence: Sequence | null;
  allSurface: boolean;
  playhead: number;
  mediaItems: readonly MediaItem[];
  /** The engine's decoded ranges, merged. */
  cacheRanges: readonly NativeCacheRange[];
  nativeEngineOn: boolean;
  pixelsPerSecond: number;
  setPixelsPerSecond(pixelsPerSecond: number): void;
  snapEnabled: boolean;
  setSnapEnabled(enabled: boolean): void;
  selectedType: SelectionType;
  selectedId: string;
  selectedLayerIds: readonly string[];
  readOnly: boolean;
  canEditRange: boolean;
  /** A dropped media item makes a new surface instead of a clip: no ghost then. */
  createSurfaceFromMediaDrop: boolean;
  /** Dropped files make new surfaces: no ghost for them. */
  noSurfaceSelected: boolean;
  showAddRow: boolean;
  canDelete: boolean;
  surfaceLabels?: ReadonlyMap<string, SurfaceLabel>;
  callbacks: TimelineCallbacks;
}

// `select`, where given, makes the item the selection when an entry is
// chosen: on the all-surface timeline selecting it at once would switch the
// shown sequence under the open menu.
type MenuState =
  | { type: "timeline"; x: number; y: number }
  | { type: "layer"; x: number; y: number; select?: () => void }
  | { type: "clip"; x: number; y: number; select?: () => void }
  | { type: "marker"; x: number; y: number; marker: MarkerKind };

interface DropPreview {
  mode: "new-layer" | "existing-layer";
  insertionIndex: number;
  top: number;
  start: number;
  duration: number;
  name: string;
  type: string;
}

const CONTROL_SELECTOR = "input, button, select, textarea, .timeline-clip, .timeline-layer-label, .timeline-marker, .timeline-add-row";

function is_modifier(event: { ctrlKey: boolean; metaKey: boolean }): boolean {
  return event.ctrlKey || event.metaKey;
}

function lane_under(x: number, y: number, accept: (kind: RowKind) => boolean): HTMLElement | null {
  for (const element of document.elementsFromPoint(x, y)) {
    const lane = element.closest<HTMLElement>(".clip-lane");
    if (lane && accept(lane.dataset.layerKind as RowKind)) return lane;
  }
  return null;
}

export function TimelinePanel(props: TimelinePanelProps) {
  const { sequence, allSurface, playhead, pixelsPerSecond: pps, readOnly, canEditRange, callbacks } = props;
  const { t } = useI18n();
  const latest = useRef(props);
  latest.current = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const addButtonRef = useRef<HTMLButtonElement>(null);
  const swallowClick = useRef(false);
  const [viewport, setViewport] = useState({ scrollLeft: 0, width: 1000 });
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [addMenu, setAddMenu] = useState<{ x: number; y: number; above?: { bottom: number } } | null>(null);
  const [markerDrag, setMarkerDrag] = useState<{ marker: MarkerKind; time: number } | null>(null);
  const [dropLine, setDropLine] = useState<number | null>(null);
  const [dropPreview, setDropPreview] = useState<DropPreview | null>(null);

  const extent = Math.max(sequence_timeline_extent(sequence, 0), sequence_content_end(sequence));
  const laneWidth = lane_content_width(extent, pps);
  const mediaById = useMemo(() => new Map(props.mediaItems.map((item) => [item.id, item])), [props.mediaItems]);

  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const measure = () => setViewport({ scrollLeft: element.scrollLeft, width: element.clientWidth });
    measure();
    // Absent only where nothing is laid out (jsdom).
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Geometry of the moment, read from the page.

  const content_time = (clientX: number) => {
    const scroll = scrollRef.current!;
    return (clientX - scroll.getBoundingClientRect().left - LABEL_COLUMN_PX + scroll.scrollLeft) / latest.current.pixelsPerSecond;
  };
  const rows_top = () => rowsRef.current?.getBoundingClientRect().top ?? 0;
  const snapper = (points: readonly number[]): Snap => {
    const { snapEnabled, pixelsPerSecond } = latest.current;
    return snapEnabled ? (time) => timeline_snap(time, points, pixelsPerSecond) : no_snap;
  };
  const current_extent = () => {
    const { sequence: s, playhead: p } = latest.current;
    return Math.max(sequence_timeline_extent(s, p), sequence_content_end(s));
  };

  // Scrubbing

  const startScrub = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || (event.target as Element).closest(CONTROL_SELECTOR)) return;
    const { callbacks: cb, sequence: s } = latest.current;
    cb.clearLayerSelection();
    set_body_class("timeline-dragging", true);
    cb.setSeeking(true);
    const snap = snapper(snap_points(s));
    let target = scrub_time(content_time(event.clientX), current_extent(), snap);
    let frame: number | null = null;
    const flush = () => {
      frame = null;
      latest.current.callbacks.setCurrentTime(target);
    };
    flush();
    follow_pointer(event.pointerId, {
      move(move) {
        target = scrub_time(content_time(move.clientX), current_extent(), snap);
        frame ??= requestAnimationFrame(flush);
      },
      end() {
        if (frame !== null) cancelAnimationFrame(frame);
        flush();
        set_body_class("timeline-dragging", false);
        latest.current.callbacks.setSeeking(false);
      },
    });
  };

  // Clip drags

  const select_clip = (clip: AnyClip, kind: ClipKind) => {
    const cb = latest.current.callbacks;
    if (kind === "audio") cb.selectAudioClip(clip.id);
    else cb.selectVideoClip(clip.id);
  };

  const clipHandlers = useMemo<ClipHandlers>(
    () => ({
      clipPointerDown(event, clip, layerId, kind) {
        const p = latest.current;
        if (event.button !== 0 || p.readOnly) return;
        event.stopPropagation();
        swallowClick.current = false;
        if (!p.allSurface) select_clip(clip, kind);
        set_body_class("timeline-dragging", true);
        const press = { x: event.clientX, start: clip.start, duration: clip.duration };
        const points = snap_points(p.sequence, clip.id);
        const rowKind: RowKind = kind === "visual" ? "video" : "audio";
        let targetLayer = layerId;
        let start = clip.start;
        let zoneIndex: number | null = null;
        let travelled = 0;
        follow_pointer(event.pointerId, {
          move(move) {
            const { pixelsPerSecond, snapEnabled, callbacks: cb } = latest.current;
            travelled = Math.max(travelled, Math.abs(move.clientX - press.x));
            const raw = press.start + (move.clientX - press.x) / pixelsPerSecond;
            start = Math.max(0, round2(snapEnabled ? snap_moved_start(raw, press.duration, points, pixelsPerSecond) : raw));
            const zone = insertion_place(rowsRef.current!, move.clientY, true, rowKind);
            if (zone) {
              zoneIndex = zone.index;
              setDropLine(zone.edge - rows_top());
              cb.moveClipPreview(clip.id, start, layerId);
              return;
            }
            zoneIndex = null;
            setDropLine(null);
            const lane = lane_under(move.clientX, move.clientY, (laneKind) => kind === "audio" || laneKind === "video");
            if (lane?.dataset.layerId) targetLayer = lane.dataset.layerId;
            cb.moveClipPreview(clip.id, start, targetLayer);
          },
          end() {
            const cb = latest.current.callbacks;
            if (zoneIndex !== null) cb.moveClipToNewLayer(clip.id, start, zoneIndex, rowKind);
            else cb.moveClip(clip.id, start, press.start, targetLayer, layerId);
            setDropLine(null);
            set_body_class("timeline-dragging", false);
            if (latest.current.allSurface && travelled > 2) swallowClick.current = true;
          },
        });
      },
      clipClick(event, clip, kind) {
        event.stopPropagation();
        if (swallowClick.current) {
          swallowClick.current = false;
          return;
        }
        if (latest.current.allSurface) select_clip(clip, kind);
      },
      clipContextMenu(event, clip, kind) {
        event.preventDefault();
        event.stopPropagation();
        const p = latest.current;
        if (p.allSurface) {
          // A surface's sequence clip stands for the surface's placement: no delete there deletes a clip.
          if (clip.type === "sequence") return;
          setMenu({ type: "clip", x: event.clientX, y: event.clientY, select: () => select_clip(clip, kind) });
          return;
        }
        select_clip(clip, kind);
        if (!p.readOnly) setMenu({ type: "clip", x: event.clientX, y: event.clientY });
      },
      // Enter selects; Space stays the editor's play key.
      clipKeyDown(event, clip, kind) {
        if (event.key !== "Enter") return;
        event.preventDefault();
        select_clip(clip, kind);
      },
      trimPointerDown(event, clip, _layerId, edge: TrimEdge) {
        const p = latest.current;
        if (event.button !== 0 || p.readOnly) return;
        event.stopPropagation();
        // On the all-surface timeline the click that ends a trim does not open the clip.
        swallowClick.current = p.allSurface;
        if (!p.allSurface) select_clip(clip, clip.type === "audio" ? "audio" : "visual");
        const at = { start: clip.start, duration: clip.duration, sourceIn: clip.sourceIn };
        const snap = snapper(snap_points(p.sequence, clip.id));
        const x = event.clientX;
        let values = at;
        follow_pointer(event.pointerId, {
          move(move) {
            const travel = (move.clientX - x) / latest.current.pixelsPerSecond;
            values = edge === "start" ? trim_start(at, clip.type, travel, snap) : trim_end(at, travel, snap);
            latest.current.callbacks.resizeClipPreview(clip.id, values.start, values.duration, values.sourceIn);
          },
          end() {
            latest.current.callbacks.resizeClip(clip.id, values.start, values.duration, values.sourceIn, at.start, at.duration, at.sourceIn);
          },
        });
      },
      fadePointerDown(event, clip, side: FadeSide) {
        const p = latest.current;
        if (event.button !== 0 || p.readOnly) return;
        event.stopPropagation();
        const at = { fadeIn: clip.fadeIn ?? 0, fadeOut: clip.fadeOut ?? 0 };
        const x = event.clientX;
        let values = at;
        follow_pointer(event.pointerId, {
          move(move) {
            const travel = (move.clientX - x) / latest.current.pixelsPerSecond;
            values =
              side === "in"
                ? { fadeIn: fade_in_after(at.fadeIn, clip.duration, travel), fadeOut: at.fadeOut }
                : { fadeIn: at.fadeIn, fadeOut: fade_out_after(at.fadeOut, clip.duration, travel) };
            latest.current.callbacks.setClipFadePreview(clip.id, values.fadeIn, values.fadeOut);
          },
          end() {
            latest.current.callbacks.setClipFade(clip.id, values.fadeIn, values.fadeOut, at.fadeIn, at.fadeOut);
          },
        });
      },
    }),
    [],
  );

  // Layer labels

  const select_layer = (event: MouseEvent | KeyboardEvent, layer: VideoLayer | AudioLayer, kind: RowKind) => {
    const { callbacks: cb, allSurface: all, selectedLayerIds } = latest.current;
    if (all) {
      cb.selectVideoLayer(layer.id, list_mode(event));
      return;
    }
    // Selecting a layer clears the layer list; an additive click builds it again around this layer.
    const additive = is_modifier(event);
    const kept = additive ? selectedLayerIds.filter((id) => id !== layer.id) : [];
    const list = additive && selectedLayerIds.includes(layer.id) ? kept : [...kept, layer.id];
    if (kind === "video") cb.selectVideoLayer(layer.id, "single");
    else cb.selectAudioLayer(layer.id);
    list.forEach((id, index) => cb.setLayerSelection(id, index > 0));
  };

  const labelHandlers = useMemo<LabelHandlers>(
    () => ({
      labelPointerDown(event, layer, kind) {
        const p = latest.current;
        if (event.button !== 0 || kind !== "video" || p.readOnly) return;
        event.stopPropagation();
        swallowClick.current = false;
        const y0 = event.clientY;
        let dragging = false;
        let index: number | null = null;
        follow_pointer(event.pointerId, {
          move(move) {
            if (!dragging && Math.abs(move.clientY - y0) <= 4) return;
            if (!dragging) {
              dragging = true;
              set_body_class("layer-label-dragging", true);
            }
            const target = insertion_place(rowsRef.current!, move.clientY, false);
            index = target?.index ?? null;
            setDropLine(target ? target.edge - rows_top() : null);
          },
          end() {
            if (!dragging) return;
            swallowClick.current = true;
            set_body_class("layer-label-dragging", false);
            setDropLine(null);
            const { sequence: s, selectedLayerIds, callbacks: cb } = latest.current;
            if (index === null || !s) return;
            const chosen = s.videoLayers.filter((l) => selectedLayerIds.includes(l.id)).map((l) => l.id);
            cb.moveVideoLayers(chosen.includes(layer.id) ? chosen : [layer.id], index);
          },
        });
      },
      labelClick(event, layer, kind) {
        event.stopPropagation();
        if (swallowClick.current) {
          swallowClick.current = false;
          return;
        }
        select_layer(event, layer, kind);
      },
      labelContextMenu(event, layer, kind) {
        event.preventDefault();
        event.stopPropagation();
        const { selectedLayerIds, selectedId, allSurface: all, readOnly: locked } = latest.current;
        if (all) {
          setMenu({ type: "layer", x: event.clientX, y: event.clientY, select: () => latest.current.callbacks.selectVideoLayer(layer.id, "single") });
          return;
        }
        if (!selectedLayerIds.includes(layer.id) && selectedId !== layer.id) select_layer(event, layer, kind);
        if (!locked) setMenu({ type: "layer", x: event.clientX, y: event.clientY });
      },
    }),
    [],
  );

  // Markers

  const marker_value = (marker: MarkerKind) => (marker === "in" ? latest.current.sequence?.inPoint : latest.current.sequence?.outPoint);
  const set_marker = (marker: MarkerKind, time: number) => {
    const cb = latest.current.callbacks;
    if (marker === "in") cb.setInPoint(time);
    else cb.setOutPoint(time);
  };
  const marker_range = () => {
    const s = latest.current.sequence;
    const range: { inPoint?: number; outPoint?: number; extent: number } = { extent: current_extent() };
    if (s?.inPoint !== undefined) range.inPoint = s.inPoint;
    if (s?.outPoint !== undefined) range.outPoint = s.outPoint;
    return range;
  };

  const startMarkerDrag = (event: PointerEvent, marker: MarkerKind) => {
    const p = latest.current;
    event.stopPropagation();
    const atPress = marker_value(marker);
    if (event.button !== 0 || !p.canEditRange || atPress === undefined) return;
    const snap = snapper(snap_points(p.sequence));
    const range = marker_range();
    const x = event.clientX;
    let time = atPress;
    follow_pointer(event.pointerId, {
      move(move) {
        time = marker_time(marker, atPress, (move.clientX - x) / latest.current.pixelsPerSecond, range, snap);
        setMarkerDrag({ marker, time });
      },
      end() {
        setMarkerDrag(null);
        if (time !== atPress) set_marker(marker, time);
      },
    });
  };

  const nudgeMarker = (marker: MarkerKind, by: number) => {
    const atPress = marker_value(marker);
    if (atPress !== undefined) set_marker(marker, marker_time(marker, atPress, by, marker_range(), no_snap));
  };

  const openMarkerMenu = (event: MouseEvent, marker: MarkerKind) => {
    event.preventDefault();
    event.stopPropagation();
    if (latest.current.canEditRange) setMenu({ type: "marker", x: event.clientX, y: event.clientY, marker });
  };

  // Media drops and their ghost

  const drop_geometry = (x: number, y: number) => {
    const container = rowsRef.current!;
    const rowsTop = rows_top();
    const boundary = insertion_place(container, y, true);
    if (boundary) return { mode: "new-layer" as const, index: boundary.index, top: boundary.edge - rowsTop, start: content_time(x), layerId: undefined };
    const lane = lane_under(x, y, () => true);
    if (lane?.dataset.layerId) {
      const row = lane.closest<HTMLElement>(".timeline-layer-row")!;
      const layers = [...container.querySelectorAll<HTMLElement>(".timeline-layer-row")];
      return {
        mode: "existing-layer" as const,
        index: layers.indexOf(row),
        top: row.getBoundingClientRect().top - rowsTop,
        start: (x - lane.getBoundingClientRect().left) / latest.current.pixelsPerSecond,
        layerId: lane.dataset.layerId,
      };
    }
    const between = insertion_place(container, y, false)!;
    return { mode: "new-layer" as const, index: between.index, top: between.edge - rowsTop, start: content_time(x), layerId: undefined };
  };

  const show_ghost = (x: number, y: number, mediaId: string, files: boolean) => {
    const p = latest.current;
    if (p.readOnly || (files ? p.noSurfaceSelected : p.createSurfaceFromMediaDrop) || !rowsRef.current) {
      setDropPreview(null);
      return;
    }
    const item = mediaById.get(mediaId);
    const where = drop_geometry(x, y);
    const duration = item?.duration !== undefined && Number.isFinite(item.duration) ? Math.max(0.1, item.duration) : DEFAULT_DROP_DURATION;
    setDropPreview({
      mode: where.mode,
      insertionIndex: where.index,
      top: where.top,
      start: Math.max(0, where.start),
      duration,
      name: item?.name ?? t("timeline.newClip"),
      type: item?.type ?? "video",
    });
  };

  // Drops themselves are the editor's document-level drop handling's; the panel draws where they would land.
  const onDragOver = (event: DragEvent<HTMLElement>) => {
    if (drag_has_files(event.dataTransfer.types)) {
      show_ghost(event.clientX, event.clientY, "", true);
      return;
    }
    const mediaId = read_dragged_media_id(event.dataTransfer, latest.current.mediaItems) || (current_page_drag().mediaId ?? "");
    if (mediaId) show_ghost(event.clientX, event.clientY, mediaId, false);
  };

  // Leaving a child for another fires too; only a point outside the panel ends the ghost.
  const onDragLeave = (event: DragEvent<HTMLElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const { clientX: x, clientY: y } = event;
    if (x <= box.left || x >= box.right || y <= box.top || y >= box.bottom) setDropPreview(null);
  };

  // Subscribed once: a render (every playhead tick) must not re-add document listeners.
  const showGhost = useRef(show_ghost);
  showGhost.current = show_ghost;
  useEffect(() => {
    const onTarget = (event: Event) => {
      const detail = (event as CustomEvent<TimelineDropTargetDetail>).detail;
      if (!detail?.active || detail.clientX === undefined || detail.clientY === undefined) {
        setDropPreview(null);
        return;
      }
      showGhost.current(detail.clientX, detail.clientY, detail.mediaItemId ?? "", false);
    };
    // In the capture phase: the drop handling stops a drop it has handled from going further.
    const clear = () => setDropPreview(null);
    document.addEventListener(TIMELINE_DROP_TARGET_EVENT, onTarget);
    document.addEventListener("dragend", clear, true);
    document.addEventListener("drop", clear, true);
    return () => {
      document.removeEventListener(TIMELINE_DROP_TARGET_EVENT, onTarget);
      document.removeEventListener("dragend", clear, true);
      document.removeEventListener("drop", clear, true);
    };
  }, []);

  // Menus

  const closeMenu = useCallback(() => setMenu(null), []);
  const closeAddMenu = useCallback(() => setAddMenu(null), []);
  const clampedPlayhead = round2(Math.min(Math.max(0, playhead), extent));

  const delete_menu_item = (state: { select?: () => void }, options?: { ripple: boolean }) => {
    state.select?.();
    latest.current.callbacks.deleteSelection(options);
  };

  const menuEntries = (state: MenuState): MenuEntry[] => {
    switch (state.type) {
      case "timeline":
        return [
          { label: `Set In Point at ${clampedPlayhead}s`, run: () => callbacks.setInPoint(clampedPlayhead), disabled: !canEditRange },
          { label: `Set Out Point at ${clampedPlayhead}s`, run: () => callbacks.setOutPoint(clampedPlayhead), disabled: !canEditRange },
        ];
      case "marker":
        return [
          { label: `Move to ${clampedPlayhead}s`, run: () => set_marker(state.marker, clampedPlayhead) },
          {
            label: `Delete ${state.marker === "in" ? "In" : "Out"} Point`,
            run: () => (state.marker === "in" ? callbacks.clearInPoint() : callbacks.clearOutPoint()),
          },
        ];
      case "layer":
        return [{ label: "Delete Layer (Del, Backspace)", run: () => delete_menu_item(state) }];
      case "clip":
        return [
          { label: "Ripple Delete Clip (Del)", run: () => delete_menu_item(state, { ripple: true }) },
          { label: "Delete Clip, Keep Gap (Backspace)", run: () => delete_menu_item(state) },
        ];
    }
  };

  const addEntries: MenuEntry[] = allSurface
    ? [
        { label: "From Media...", run: () => callbacks.importMediaToNewSurfacesFromDialog?.(), disabled: !callbacks.importMediaToNewSurfacesFromDialog },
        { label: "From Particle", run: () => callbacks.createParticleSurface("spark") },
        { label: "From Text", run: () => callbacks.createTextSurface() },
      ]
    : [
        { label: "+ Empty Layer", run: () => callbacks.addVideoLayer() },
        { label: "+ Particles", run: () => callbacks.addParticleClip("spark") },
        { label: "+ Text", run: () => callbacks.addTextClip() },
      ];

  const openAddMenu = () => {
    const box = addButtonRef.current?.getBoundingClientRect();
    if (!box) return;
    if (window.innerHeight - box.bottom >= 130) setAddMenu({ x: box.left, y: box.bottom + 6 });
    else setAddMenu({ x: box.left, y: box.top, above: { bottom: box.top - 6 } });
  };

  const onBackgroundMenu = (event: MouseEvent) => {
    if ((event.target as Element).closest(CONTROL_SELECTOR)) return;
    event.preventDefault();
    if (readOnly && !canEditRange) return;
    setMenu({ type: "timeline", x: event.clientX, y: event.clientY });
  };

  // Drawing

  const ticks = useMemo(() => ruler_ticks(pps, viewport.width, viewport.scrollLeft), [pps, viewport.width, viewport.scrollLeft]);
  const clipSelected = !readOnly && (props.selectedType === "visualClip" || props.selectedType === "audioClip");
  const inPoint = markerDrag?.marker === "in" ? markerDrag.time : sequence?.inPoint;
  const outPoint = markerDrag?.marker === "out" ? markerDrag.time : sequence?.outPoint;
  const title = allSurface ? t("timeline.allSurfaces") : (sequence?.name ?? t("timeline.title"));
  const layerSelected = (id: string) => props.selectedLayerIds.includes(id) || props.selectedId === id;
  // Only the row holding the selected clip re-renders when the selection moves.
  const selectedClipLayer = useMemo(() => (sequence ? (find_clip_in(sequence, props.selectedId)?.layer.id ?? null) : null), [sequence, props.selectedId]);
  const selectedIn = (layerId: string) => (layerId === selectedClipLayer ? props.selectedId : null);
  const zoomBy = (by: number) => props.setPixelsPerSecond(pps + by);

  return (
    <section className="timeline" aria-label={t("panel.timeline")} data-pixels-per-second={pps} onDragEnter={onDragOver} onDragOver={onDragOver} onDragLeave={onDragLeave}>
      <header className="timeline-header">
        <h2 className="timeline-title" title={title}>{title}</h2>
        <div className="timeline-tools" role="toolbar" aria-label={t("panel.timelineTools")}>
          <ToolButton title={`${t("timeline.trimStart")} (Q)`} disabled={!clipSelected} onClick={callbacks.trimSelectedClipStart}><TrimStartIcon /></ToolButton>
          <ToolButton title={`${t("timeline.trimEnd")} (W)`} disabled={!clipSelected} onClick={callbacks.trimSelectedClipEnd}><TrimEndIcon /></ToolButton>
          <ToolButton title={`${t("timeline.split")} (K)`} disabled={!clipSelected} onClick={callbacks.splitSelectedClip}><SplitIcon /></ToolButton>
          <ToolButton title={t("timeline.delete")} disabled={!props.canDelete || readOnly} onClick={() => callbacks.deleteSelection()}><DeleteIcon /></ToolButton>
          <ToolButton title={t("timeline.snap")} pressed={props.snapEnabled} onClick={() => props.setSnapEnabled(!props.snapEnabled)}><SnapIcon /></ToolButton>
        </div>
        <div className="timeline-zoom">
          <button type="button" className="timeline-tool" title={t("timeline.zoomOut")} aria-label={t("timeline.zoomOut")}
            disabled={pps <= MIN_PIXELS_PER_SECOND} onClick={() => zoomBy(-PIXELS_PER_SECOND_STEP)}>−</button>
          <input type="range" min={MIN_PIXELS_PER_SECOND} max={MAX_PIXELS_PER_SECOND} step={PIXELS_PER_SECOND_STEP} value={pps}
            aria-label={t("timeline.zoom")} title={t("timeline.zoom")} onChange={(event) => props.setPixelsPerSecond(Number(event.target.value))} />
          <button type="button" className="timeline-tool" title={t("timeline.zoomIn")} aria-label={t("timeline.zoomIn")}
            disabled={pps >= MAX_PIXELS_PER_SECOND} onClick={() => zoomBy(PIXELS_PER_SECOND_STEP)}>+</button>
        </div>
      </header>
      <div
        ref={scrollRef}
        className="timeline-scroll"
        onScroll={(event) => setViewport({ scrollLeft: event.currentTarget.scrollLeft, width: event.currentTarget.clientWidth })}
        onPointerDown={startScrub}
        onContextMenu={onBackgroundMenu}
      >
        <div className="timeline-content" style={{ width: `max(100%, ${LABEL_COLUMN_PX + laneWidth}px)` }}>
          <div className="timeline-ruler">
            <div className="timeline-ruler-corner" />
            {ticks.map((tick) => (
              <div key={tick.time} className={`timeline-tick${tick.major ? " major" : ""}`} style={{ left: LABEL_COLUMN_PX + tick.time * pps }}>
                {tick.major ? <span>{seconds_label(tick.time)}</span> : null}
              </div>
            ))}
            {props.nativeEngineOn
              ? props.cacheRanges
                  .filter((range) => range.endMs > range.startMs)
                  .map((range, index) => (
                    <div
                      key={`${range.clipId}:${index}`}
                      className={`timeline-cache-range ${range.status === "ready" ? "ready" : "pending"}`}
                      title={range.status === "ready" ? t("timeline.cacheReady") : t("timeline.cachePending")}
                      style={{ left: LABEL_COLUMN_PX + Math.max(0, range.startMs / 1000) * pps, width: ((range.endMs - range.startMs) / 1000) * pps }}
                    />
                  ))
              : null}
            <div className="timeline-playhead-head" style={{ left: LABEL_COLUMN_PX + playhead * pps }} />
            <TimelineMarkers inPoint={inPoint} outPoint={outPoint} pixelsPerSecond={pps} editable={canEditRange}
              onPointerDown={startMarkerDrag} onContextMenu={openMarkerMenu} onNudge={nudgeMarker} />
          </div>
          <div ref={rowsRef} className="timeline-rows">
            {sequence?.videoLayers.map((layer) => (
              <TimelineLayerRow key={layer.id} layer={layer} kind="video" pixelsPerSecond={pps} laneWidth={laneWidth}
                selectedClipId={selectedIn(layer.id)} layerSelected={layerSelected(layer.id)} readOnly={readOnly} mediaById={mediaById}
                surfaceLabel={props.surfaceLabels?.get(layer.id)} clipHandlers={clipHandlers} labelHandlers={labelHandlers} />
            ))}
            {props.showAddRow ? (
              <div className="timeline-add-row">
                <div className="timeline-add-cell">
                  <button ref={addButtonRef} type="button" aria-haspopup="menu" aria-expanded={addMenu !== null} disabled={readOnly}
                    onClick={() => (addMenu ? setAddMenu(null) : openAddMenu())}>
                    {t(allSurface ? "timeline.addSurface" : "timeline.addLayer")}
                  </button>
                </div>
              </div>
            ) : null}
            {sequence?.audioLayers.map((layer) => (
              <TimelineLayerRow key={layer.id} layer={layer} kind="audio" pixelsPerSecond={pps} laneWidth={laneWidth}
                selectedClipId={selectedIn(layer.id)} layerSelected={layerSelected(layer.id)} readOnly={readOnly} mediaById={mediaById}
                clipHandlers={clipHandlers} labelHandlers={labelHandlers} />
            ))}
            {dropLine !== null ? <div className="timeline-drop-indicator" style={{ top: dropLine }} /> : null}
            {dropPreview ? (
              <>
                {dropPreview.mode === "new-layer" ? <div className="timeline-drop-indicator" style={{ top: dropPreview.top }} /> : null}
                <div
                  className={`timeline-clip media-layer-drop-preview ${dropPreview.type} ${dropPreview.mode}`}
                  data-insertion-index={dropPreview.insertionIndex}
                  style={{ top: dropPreview.top, left: LABEL_COLUMN_PX + dropPreview.start * pps, width: Math.max(2, dropPreview.duration * pps) }}
                >
                  <span className="timeline-clip-name">{dropPreview.name}</span>
                  <span className="timeline-clip-time">{`${round2(dropPreview.start)}s · ${round2(dropPreview.duration)}s`}</span>
                </div>
              </>
            ) : null}
          </div>
          {inPoint !== undefined && inPoint > 0 ? (
            <div className="timeline-dim before" style={{ left: LABEL_COLUMN_PX, width: Math.min(inPoint, extent) * pps }} />
          ) : null}
          {outPoint !== undefined && outPoint < extent ? (
            <div className="timeline-dim after" style={{ left: LABEL_COLUMN_PX + outPoint * pps, width: (extent - outPoint) * pps }} />
          ) : null}
          <div className="timeline-playhead" style={{ left: LABEL_COLUMN_PX + playhead * pps }} />
        </div>
        {sequence ? null : <p className="timeline-empty">{t("timeline.empty")}</p>}
      </div>
      {menu ? <TimelineMenu x={menu.x} y={menu.y} label={t("panel.timeline")} entries={menuEntries(menu)} onClose={closeMenu} /> : null}
      {addMenu ? (
        <TimelineMenu x={addMenu.x} y={addMenu.y} placeAbove={addMenu.above} anchor={addButtonRef.current} label={t(allSurface ? "timeline.addSurface" : "timeline.addLayer")} entries={addEntries} onClose={closeAddMenu} />
      ) : null}
    </section>
  );
}

function ToolButton(props: { title: string; disabled?: boolean; pressed?: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button type="button" className="timeline-tool" title={props.title} aria-label={props.title} disabled={props.disabled}
      aria-pressed={props.pressed} onClick={props.onClick}>
      {props.children}
    </button>
  );
}
