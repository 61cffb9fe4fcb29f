// The media library's pure pieces: sections, card texts and the address a
// card or the source viewer plays (the smallest ready proxy first).
import type { FileMediaItem, MediaItem } from "../project/model";
import type { TranslationKey } from "../i18n/en";
import type { Translate } from "../i18n/translate";

export interface LibrarySection {
  title: string;
  items: MediaItem[];
}

// The folders the preset media ship in, named in the user's language.
const PRESET_FOLDER_TITLES: Readonly<Record<string, TranslationKey>> = { Audio: "media.audio", Images: "media.images", Video: "media.video" };

function folder_title(folder: string, t: Translate): string {
  const key = PRESET_FOLDER_TITLES[folder];
  return key ? t(key) : folder;
}

export function group_media_library_sections(items: readonly MediaItem[], t: Translate): LibrarySection[] {
  const sequences = items.filter((item) => item.type === "sequence");
  const files = items.filter((item): item is FileMediaItem => item.type !== "sequence");
  const folders = [...new Set(files.flatMap((item) => (item.folder ? [item.folder] : [])))].sort((a, b) => a.localeCompare(b));
  const sections: LibrarySection[] = [
    { title: t("media.sequence"), items: sequences },
    ...folders.map((folder) => ({ title: folder_title(folder, t), items: files.filter((item) => item.folder === folder) })),
    { title: t("media.media"), items: files.filter((item) => !item.folder) },
  ];
  return sections.filter((section) => section.items.length > 0);
}

export function media_preview_url(item: MediaItem): string | undefined {
  if (item.type === "sequence") return undefined;
  if (item.type === "video" && item.hasAlpha && item.alphaProxyStatus === "ready") {
    return item.alphaProxy240ObjectUrl ?? item.alphaProxy360ObjectUrl ?? item.alphaProxy720ObjectUrl ?? item.objectUrl;
  }
  if (item.type === "video" && item.proxyStatus === "ready") {
    return item.proxy240ObjectUrl ?? item.proxy360ObjectUrl ?? item.proxy720ObjectUrl ?? item.objectUrl;
  }
  return item.objectUrl;
}

/** "--" without a duration; m:ss, or h:mm:ss from one hour on. */
export function duration_pill_text(duration: number | undefined): string {
  if (duration === undefined || !Number.isFinite(duration)) return "--";
  const total = Math.max(0, Math.floor(duration));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = String(total % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, "0")}:${seconds}` : `${minutes}:${seconds}`;
}

function seconds_text(value: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(1);
}

export function kind_name(item: MediaItem, t: Translate): string {
  if (item.type === "video") return t("media.video");
  if (item.type === "audio") return t("media.audio");
  if (item.type === "image") return t("media.image");
  return t("media.sequence");
}

export function kind_pill_text(item: MediaItem, t: Translate): string {
  return item.type === "sequence" ? t("media.sequenceShort") : kind_name(item, t);
}

export function media_summary(item: MediaItem, t: Translate): string {
  if (item.type === "sequence") {
    return [kind_name(item, t), `${item.width}x${item.height}`, `${seconds_text(item.duration)}s`, `${item.fps}fps`].join(" · ");
  }
  const parts = [kind_name(item, t)];
  if (item.duration !== undefined && Number.isFinite(item.duration)) parts.push(`${seconds_text(item.duration)}s`);
  if (item.width !== undefined && item.height !== undefined) parts.push(`${item.width}x${item.height}`);
  if (item.type === "video" && item.hasAlpha) parts.push("Alpha");
  return parts.join(" · ");
}

export function media_tooltip(item: MediaItem, t: Translate): string {
  const lines = [item.name, media_summary(item, t)];
  if (item.type === "video" && item.hasAlpha && item.alphaProxyStatus === "failed") lines.push(t("media.alphaProxyFailed"));
  if (item.type === "video" && item.proxyStatus === "failed") lines.push(t("media.proxyFailed"));
  if (item.type !== "sequence" && item.missing) lines.push(t("media.missing"));
  return lines.join("\n");
}

/** The proxy a card waits for: the alpha one for items with alpha. */
export function waits_for_proxy(item: MediaItem): boolean {
  if (item.type !== "video") return false;
  return (item.hasAlpha ? item.alphaProxyStatus : item.proxyStatus) === "pending";
}
