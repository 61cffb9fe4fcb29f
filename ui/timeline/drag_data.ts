// The drag data shared by the media panel, the preview and the timeline.
// Browsers hide drag data until the drop, and pointer-driven drags carry none,
// so drags started inside the page also keep what they drag here.
import type { MediaItem } from "../project/model";
import { is_record } from "../project/numbers";

export const MEDIA_ID_TYPE = "application/x-qiro-media-id";
export const TEXT_PRESET_TYPE = "application/x-qiro-text-preset";
export const PARTICLE_PRESET_TYPE = "application/x-qiro-particle-preset";
export const MEDIA_ID_PREFIX = "qiro-media:";
export const TEXT_PRESET_PREFIX = "qiro-text-preset:";
export const PARTICLE_PRESET_PREFIX = "qiro-particle-preset:";
export const TIMELINE_DROP_TARGET_EVENT = "qiro:timeline-media-layer-drop-target";

const MAX_PRESET_TEXT = 100;

export interface PageDrag {
  mediaItemId: string | null;
  fontFamily: string | null;
  particlePreset: string | null;
}

const pageDrag: PageDrag = { mediaItemId: null, fontFamily: null, particlePreset: null };

export function page_drag(): Readonly<PageDrag> {
  return pageDrag;
}

export function set_page_drag(drag: Partial<PageDrag>): void {
  Object.assign(pageDrag, drag);
}

export function clear_page_drag(): void {
  set_page_drag({ mediaItemId: null, fontFamily: null, particlePreset: null });
}

/** What a drop-target event carries: {active: false} ends the ghost. */
export interface TimelineDropTargetDetail {
  active: boolean;
  clientX?: number;
  clientY?: number;
  mediaItemId?: string;
}

type DragData = Pick<DataTransfer, "getData" | "types"> | null | undefined;

function data_of(data: DragData, type: string): string {
  try {
    return data?.getData(type) ?? "";
  } catch {
    return "";
  }
}

function after_prefix(text: string, prefix: string): string {
  return text.startsWith(prefix) ? text.slice(prefix.length) : "";
}

function has_type(data: DragData, type: string): boolean {
  return !!data && Array.from(data.types ?? []).includes(type);
}

export function is_preset_drag(data: DragData): boolean {
  return (
    has_type(data, TEXT_PRESET_TYPE) ||
    has_type(data, PARTICLE_PRESET_TYPE) ||
    pageDrag.fontFamily !== null ||
    pageDrag.particlePreset !== null
  );
}

export function read_dragged_media_id(data: DragData, mediaItems: readonly Pick<MediaItem, "id">[]): string {
  if (is_preset_drag(data)) return "";
  const typed = data_of(data, MEDIA_ID_TYPE);
  if (typed) return typed;
  const text = data_of(data, "text/plain");
  const prefixed = after_prefix(text, MEDIA_ID_PREFIX);
  if (prefixed) return prefixed;
  if (text && mediaItems.some((item) => item.id === text)) return text;
  return pageDrag.mediaItemId ?? "";
}

function preset_text(value: unknown): string {
  return typeof value === "string" ? value.trim().slice(0, MAX_PRESET_TEXT) : "";
}

function read_preset(data: DragData, type: string, prefix: string, key: "fontFamily" | "preset", page: string | null): string {
  const raw = data_of(data, type) || after_prefix(data_of(data, "text/plain"), prefix);
  if (!raw) return preset_text(page);
  try {
    const parsed: unknown = JSON.parse(raw);
    return is_record(parsed) ? preset_text(parsed[key]) : "";
  } catch {
    return "";
  }
}

export function read_text_preset_drag(data: DragData): string {
  return read_preset(data, TEXT_PRESET_TYPE, TEXT_PRESET_PREFIX, "fontFamily", pageDrag.fontFamily);
}

export function read_particle_preset_drag(data: DragData): string {
  return read_preset(data, PARTICLE_PRESET_TYPE, PARTICLE_PRESET_PREFIX, "preset", pageDrag.particlePreset);
}
