// What a drag carries between the media panel, the preset tabs, the timeline
// and the preview: a media item id, a text preset or a particle preset, each
// in its own type with a plain-text fallback. Drags made with the pointer
// inside the page carry no data transfer; their payload waits here instead.
import type { MediaItem, ParticlePreset } from "../project/model";

export const MEDIA_ID_TYPE = "application/x-qiro-media-id";
export const TEXT_PRESET_TYPE = "application/x-qiro-text-preset";
export const PARTICLE_PRESET_TYPE = "application/x-qiro-particle-preset";
export const MEDIA_TEXT_PREFIX = "qiro-media:";
export const TEXT_PRESET_PREFIX = "qiro-text-preset:";
export const PARTICLE_PRESET_PREFIX = "qiro-particle-preset:";

const PRESET_TEXT_LIMIT = 100;
const PARTICLE_PRESETS: readonly ParticlePreset[] = ["spark", "dust", "embers", "stars"];

export interface PageDrag {
  mediaId?: string;
  fontFamily?: string;
  particlePreset?: string;
}

let pageDrag: PageDrag = {};

export function set_page_drag(drag: PageDrag): void {
  pageDrag = { ...drag };
}

export function clear_page_drag(): void {
  pageDrag = {};
}

export function current_page_drag(): PageDrag {
  return pageDrag;
}

/** The part of a drag's data that these readers use. */
export interface DragDataSource {
  getData(type: string): string;
}

function data_of(source: DragDataSource | null | undefined, type: string): string {
  try {
    return source?.getData(type) ?? "";
  } catch {
    return "";
  }
}

export function write_media_drag(data: DataTransfer, mediaId: string): void {
  data.setData(MEDIA_ID_TYPE, mediaId);
  data.setData("text/plain", MEDIA_TEXT_PREFIX + mediaId);
  data.effectAllowed = "copy";
}

function is_preset_drag(source: DragDataSource | null | undefined): boolean {
  if (pageDrag.fontFamily || pageDrag.particlePreset) return true;
  const plain = data_of(source, "text/plain");
  return (
    data_of(source, TEXT_PRESET_TYPE) !== "" ||
    data_of(source, PARTICLE_PRESET_TYPE) !== "" ||
    plain.startsWith(TEXT_PRESET_PREFIX) ||
    plain.startsWith(PARTICLE_PRESET_PREFIX)
  );
}

export function read_dragged_media_id(source: DragDataSource | null | undefined, mediaItems: readonly MediaItem[]): string {
  if (is_preset_drag(source)) return "";
  const typed = data_of(source, MEDIA_ID_TYPE);
  if (typed) return typed;
  const plain = data_of(source, "text/plain");
  if (plain.startsWith(MEDIA_TEXT_PREFIX)) return plain.slice(MEDIA_TEXT_PREFIX.length);
  if (plain && mediaItems.some((item) => item.id === plain)) return plain;
  return pageDrag.mediaId ?? "";
}

function read_preset(source: DragDataSource | null | undefined, type: string, prefix: string, pageValue: string | undefined, key: "fontFamily" | "preset"): string {
  let text = data_of(source, type);
  if (!text) {
    const plain = data_of(source, "text/plain");
    if (plain.startsWith(prefix)) text = plain.slice(prefix.length);
  }
  if (!text) return (pageValue ?? "").trim().slice(0, PRESET_TEXT_LIMIT);
  try {
    const value = (JSON.parse(text) as Record<string, unknown> | null)?.[key];
    return typeof value === "string" ? value.trim().slice(0, PRESET_TEXT_LIMIT) : "";
  } catch {
    return "";
  }
}

export function read_text_preset_drag(source: DragDataSource | null | undefined): string {
  return read_preset(source, TEXT_PRESET_TYPE, TEXT_PRESET_PREFIX, pageDrag.fontFamily, "fontFamily");
}

/** The dragged particle preset, when it names one of the presets. */
export function read_particle_preset_drag(source: DragDataSource | null | undefined): ParticlePreset | null {
  const preset = read_preset(source, PARTICLE_PRESET_TYPE, PARTICLE_PRESET_PREFIX, pageDrag.particlePreset, "preset");
  return (PARTICLE_PRESETS as readonly string[]).includes(preset) ? (preset as ParticlePreset) : null;
}

export function drag_has_files(types: readonly string[] | DOMStringList | undefined): boolean {
  if (!types) return false;
  return Array.from(types as ArrayLike<string>).includes("Files");
}
