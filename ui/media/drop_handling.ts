// The editor's document-level drag and drop: browser drags (files, media
// cards), pointer drags of media, text and particle preset cards, and file
// drops from the desktop. Each drop is routed by drop_rules.
import type { FileMediaItem, MediaItem } from "../project/model";
import { projectStore, type ProjectStore } from "../project/store";
import type { PlacementOptions } from "../project/timeline_edits";
import { listen, native_runtime_available, type Unlisten } from "../host/host";
import {
  clear_page_drag,
  drag_has_files,
  read_dragged_media_id,
  read_particle_preset_drag,
  read_text_preset_drag,
  set_page_drag,
  write_media_drag,
  type DragDataSource,
} from "./drag_data";
import { media_drop_hit_test, type MediaDropHit } from "./drop_targets";
import {
  apply_file_drop,
  apply_media_item_drop,
  drop_particle_preset,
  drop_text_preset,
  plan_file_drop,
  plan_media_item_drop,
  type DropPlan,
} from "./drop_rules";
import { analyzeNativeMediaPaths, file_name_of_path, import_browser_files, keep_droppable } from "./import";
import { report_import_refusals, track_import } from "./media_jobs";

/** The source viewer's in and out points of one item, in seconds. */
export interface SourceMarks {
  inPoint?: number;
  outPoint?: number;
}

export const TIMELINE_DROP_TARGET_EVENT = "qiro:timeline-media-layer-drop-target";
export const DRAG_START_DISTANCE_PX = 4;

export interface TimelineDropTargetDetail {
  active: boolean;
  clientX?: number;
  clientY?: number;
  mediaItemId?: string;
}

export function send_timeline_drop_target(detail: TimelineDropTargetDetail, doc: Document = document): void {
  doc.dispatchEvent(new CustomEvent<TimelineDropTargetDetail>(TIMELINE_DROP_TARGET_EVENT, { detail }));
}

/** The viewer's marks as clip placement: the marked range, inserted. */
export function placement_from_marks(item: MediaItem, marks: SourceMarks | undefined): PlacementOptions {
  if (!marks || (marks.inPoint === undefined && marks.outPoint === undefined)) return {};
  const duration = item.duration ?? 0;
  return { sourceIn: marks.inPoint ?? 0, sourceOut: marks.outPoint ?? duration, insertMode: "insert" };
}

const BODY_CLASSES = { text: "text-preset-dragging", particle: "particle-preset-dragging", media: "media-dragging" } as const;

type CardKind = keyof typeof BODY_CLASSES;

interface ArmedDrag {
  kind: CardKind;
  value: string;
  originX: number;
  originY: number;
  pointerId: number | null;
  started: boolean;
}

export interface MediaDropOptions {
  store?: ProjectStore;
  doc?: Document;
  importFiles?: (files: File[]) => Promise<readonly FileMediaItem[]>;
  analyzePaths?: (paths: string[]) => Promise<readonly FileMediaItem[]>;
  /** The source viewer's marks of an item, placed with its card. */
  sourceMarks?: (mediaId: string) => SourceMarks | undefined;
}

function card_of(target: EventTarget | null): { kind: CardKind; value: string } | null {
  if (!(target instanceof Element)) return null;
  if (target.closest("button, input, select, textarea")) {
    const control = target.closest("button, input, select, textarea")!;
    if (control.closest("[data-font-family], [data-particle-preset], [data-media-item-id]")) return null;
  }
  const text = target.closest<HTMLElement>("[data-font-family]");
  if (text?.dataset.fontFamily) return { kind: "text", value: text.dataset.fontFamily };
  const particle = target.closest<HTMLElement>("[data-particle-preset]");
  if (particle?.dataset.particlePreset) return { kind: "particle", value: particle.dataset.particlePreset };
  const media = target.closest<HTMLElement>("[data-media-item-id]");
  if (media?.dataset.mediaItemId) return { kind: "media", value: media.dataset.mediaItemId };
  return null;
}

/** Installs every listener; the answer removes them again. */
export function install_media_drop_handling(options: MediaDropOptions = {}): () => void {
  const store = options.store ?? projectStore;
  const doc = options.doc ?? document;
  const importFiles = options.importFiles ?? ((files: File[]) => import_browser_files(files));
  const analyzePaths = options.analyzePaths ?? ((paths: string[]) => analyzeNativeMediaPaths(paths));
  let armed: ArmedDrag | null = null;

  const media_item = (id: string) => store.getState().project.mediaItems.find((item) => item.id === id);
  const marks_for = (item: MediaItem) => placement_from_marks(item, options.sourceMarks?.(item.id));

  async function drop_files(plan: DropPlan, analysis: Promise<readonly FileMediaItem[]>): Promise<void> {
    const items = await track_import(analysis, store);
    apply_file_drop(plan, items, store);
  }

  function drop_media_item(hit: MediaDropHit, x: number, y: number, id: string): boolean {
    const item = media_item(id);
    if (!item || !(hit.previewCanvas || hit.timeline || hit.lane || hit.surfaceRow)) return false;
    const plan = plan_media_item_drop(hit, x, y, store.getState(), item);
    if (plan) apply_media_item_drop(plan, item, store, marks_for(item));
    return plan !== null;
  }

  function drop_card(kind: CardKind, value: string, x: number, y: number): void {
    const hit = media_drop_hit_test(x, y, doc);
    if (kind === "text") drop_text_preset(hit, x, y, value, store);
    else if (kind === "particle") {
      const preset = read_particle_preset_drag(null);
      if (preset) drop_particle_preset(hit, x, y, preset, store);
    } else drop_media_item(hit, x, y, value);
  }

  // Browser drags.

  function refuse_outside(names: readonly string[]): void {
    report_import_refusals(names.map((name) => ({ name: file_name_of_path(name), path: name, outside: true })));
  }

  function accepts(event: DragEvent, hit: MediaDropHit): boolean {
    const data = event.dataTransfer as DragDataSource | null;
    const anyTarget = !!(hit.previewCanvas || hit.timeline || hit.lane);
    if (read_text_preset_drag(data)) return anyTarget;
    if (read_particle_preset_drag(data)) return !!hit.previewCanvas;
    const files = drag_has_files(event.dataTransfer?.types);
    const media = read_dragged_media_id(data, store.getState().project.mediaItems) !== "";
    return (files || media) && (anyTarget || !!hit.mediaPanel);
  }

  const onDragOver = (event: DragEvent) => {
    const hit = media_drop_hit_test(event.clientX, event.clientY, doc);
    if (!accepts(event, hit)) {
      // Files are never left to the browser, which would open them in place
      // of the editor: the drop is taken and refused with a word.
      if (drag_has_files(event.dataTransfer?.types)) event.preventDefault();
      return;
    }
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  };

  const onDrop = (event: DragEvent) => {
    const { clientX: x, clientY: y } = event;
    const hit = media_drop_hit_test(x, y, doc);
    const data = event.dataTransfer as DragDataSource | null;
    const handled = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    const font = read_text_preset_drag(data);
    if (font) {
      if (drop_text_preset(hit, x, y, font, store)) handled();
      return;
    }
    const preset = read_particle_preset_drag(data);
    if (preset) {
      if (drop_particle_preset(hit, x, y, preset, store)) handled();
      return;
    }
    const files = [...(event.dataTransfer?.files ?? [])];
    if (files.length > 0) {
      const plan = plan_file_drop(hit, x, y, store.getState());
      handled();
      if (!plan && !hit.previewCanvas) {
        refuse_outside(files.map((file) => file.name));
        return;
      }
      const kept = keep_droppable(files);
      if (plan && kept.length > 0) void drop_files(plan, importFiles(kept));
      return;
    }
    const id = read_dragged_media_id(data, store.getState().project.mediaItems);
    if (id && drop_media_item(hit, x, y, id)) handled();
  };

  const onDragStart = (event: DragEvent) => {
    const card = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-media-item-id]") : null;
    if (!card?.dataset.mediaItemId || !event.dataTransfer) return;
    write_media_drag(event.dataTransfer, card.dataset.mediaItemId);
  };

  function end_drag(): void {
    const wasMedia = armed?.kind === "media";
    armed = null;
    clear_page_drag();
    doc.body?.classList.remove(...Object.values(BODY_CLASSES));
    if (wasMedia) send_timeline_drop_target({ active: false }, doc);
  }

  const onDragEnd = () => {
    armed = null;
    clear_page_drag();
    doc.body?.classList.remove(...Object.values(BODY_CLASSES));
    send_timeline_drop_target({ active: false }, doc);
  };

  // Pointer drags of cards.

  function arm(event: MouseEvent, pointerId: number | null): void {
    if (event.button !== 0) return;
    const card = card_of(event.target);
    if (!card) return;
    armed = { ...card, originX: event.clientX, originY: event.clientY, pointerId, started: false };
  }

  function drives(pointerId: number | null): boolean {
    return armed !== null && armed.pointerId === pointerId;
  }

  function move(event: MouseEvent): void {
    if (!armed) return;
    if (!armed.started) {
      if (Math.hypot(event.clientX - armed.originX, event.clientY - armed.originY) < DRAG_START_DISTANCE_PX) return;
      armed.started = true;
      doc.body?.classList.add(BODY_CLASSES[armed.kind]);
      if (armed.kind === "media") set_page_drag({ mediaId: armed.value });
      else if (armed.kind === "text") set_page_drag({ fontFamily: armed.value });
      else set_page_drag({ particlePreset: armed.value });
    }
    event.preventDefault();
    if (armed.kind === "media") {
      const hit = media_drop_hit_test(event.clientX, event.clientY, doc);
      send_timeline_drop_target({ active: hit.timeline !== null, clientX: event.clientX, clientY: event.clientY, mediaItemId: armed.value }, doc);
    }
  }

  function release(event: MouseEvent): void {
    if (!armed) return;
    const { kind, value, started } = armed;
    if (started) {
      event.preventDefault();
      drop_card(kind, value, event.clientX, event.clientY);
    }
    end_drag();
  }

  const onPointerDown = (event: PointerEvent) => arm(event, event.pointerId);
  const onPointerMove = (event: PointerEvent) => drives(event.pointerId) && move(event);
  const onPointerUp = (event: PointerEvent) => drives(event.pointerId) && release(event);
  const onPointerCancel = (event: PointerEvent) => drives(event.pointerId) && end_drag();
  const onMouseDown = (event: MouseEvent) => armed === null && arm(event, null);
  const onMouseMove = (event: MouseEvent) => drives(null) && move(event);
  const onMouseUp = (event: MouseEvent) => drives(null) && release(event);

  const listeners: [string, EventListener][] = [
    ["dragover", onDragOver as EventListener],
    ["drop", onDrop as EventListener],
    ["dragstart", onDragStart as EventListener],
    ["dragend", onDragEnd],
    ["pointerdown", onPointerDown as EventListener],
    ["pointermove", onPointerMove as EventListener],
    ["pointerup", onPointerUp as EventListener],
    ["pointercancel", onPointerCancel as EventListener],
    ["mousedown", onMouseDown as EventListener],
    ["mousemove", onMouseMove as EventListener],
    ["mouseup", onMouseUp as EventListener],
  ];
  for (const [name, listener] of listeners) doc.addEventListener(name, listener, true);

  // Desktop file drops arrive from the host in physical pixels.
  let unlisten: Unlisten | null = null;
  let gone = false;
  if (native_runtime_available()) {
    void listen<{ type: string; paths: string[]; position: { x: number; y: number } }>("qiro://drag-drop", ({ payload }) => {
      if (payload?.type !== "drop" || !Array.isArray(payload.paths) || payload.paths.length === 0) return;
      const scale = doc.defaultView?.devicePixelRatio || 1;
      const x = payload.position.x / scale;
      const y = payload.position.y / scale;
      const hit = media_drop_hit_test(x, y, doc);
      const plan = plan_file_drop(hit, x, y, store.getState());
      if (!plan && !hit.previewCanvas) refuse_outside(payload.paths);
      const kept = plan ? keep_droppable(payload.paths) : [];
      if (plan && kept.length > 0) void drop_files(plan, analyzePaths(kept));
    }).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      (error: unknown) => console.warn("Desktop file drops are not available.", error),
    );
  }

  return () => {
    gone = true;
    for (const [name, listener] of listeners) doc.removeEventListener(name, listener, true);
    unlisten?.();
    end_drag();
  };
}
