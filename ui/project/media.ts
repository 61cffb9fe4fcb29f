// Media item helpers: kinds, names, proxy statuses and preview sources.
import type { FileMediaItem, ProxyStatus } from "./model";

export const UNTITLED_PROJECT_NAME = "Untitled QIRO Project";
export const PRESET_MEDIA_PROJECT_NAME = "Preset Media Project";

const VIDEO_EXTENSIONS = ["mp4", "mov", "m4v", "webm", "mkv", "avi"];
const AUDIO_EXTENSIONS = ["mp3", "wav", "m4a", "aac", "flac", "ogg"];
const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "webp", "gif", "bmp"];

export type FileMediaKind = "video" | "audio" | "image";

export function media_kind_from_extension(name: string): FileMediaKind | null {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return null;
  const extension = name.slice(dot + 1).toLowerCase();
  if (VIDEO_EXTENSIONS.includes(extension)) return "video";
  if (AUDIO_EXTENSIONS.includes(extension)) return "audio";
  if (IMAGE_EXTENSIONS.includes(extension)) return "image";
  return null;
}

export function media_kind_from_file(file: { name: string; type?: string }): FileMediaKind | null {
  const mime = file.type ?? "";
  if (mime.startsWith("video/")) return "video";
  if (mime.startsWith("audio/")) return "audio";
  if (mime.startsWith("image/")) return "image";
  return media_kind_from_extension(file.name);
}

export function project_name_from_path(path: string | undefined | null): string {
  if (!path) return "";
  const parts = path.split(/[\\/]/);
  const base = parts[parts.length - 1] ?? "";
  return base.replace(/\.qiro$/i, "");
}

export function display_project_name(name: string | undefined, path?: string | null): string {
  return project_name_from_path(path).trim() || (name ?? "").trim() || UNTITLED_PROJECT_NAME;
}

export function is_webm_path(path: string): boolean {
  return path.split(/[?#]/)[0]!.toLowerCase().endsWith(".webm");
}

export interface ProxyStatuses {
  proxyStatus: ProxyStatus;
  alphaProxyStatus: ProxyStatus;
  editorProxyStatus: ProxyStatus;
  editorAlphaProxyStatus: ProxyStatus;
}

/** Proxies are only made for videos taller than 240 pixels; which ones depends on alpha. */
export function initial_proxy_statuses(item: Pick<FileMediaItem, "type" | "height" | "hasAlpha" | "path" | "name">): ProxyStatuses {
  const tall = item.type === "video" && typeof item.height === "number" && item.height > 240;
  const alpha = item.hasAlpha === true;
  const webm = is_webm_path(item.path || item.name);
  return {
    proxyStatus: tall && !alpha ? "pending" : "none",
    editorProxyStatus: tall && !alpha ? "pending" : "none",
    alphaProxyStatus: tall && alpha && !webm ? "pending" : "none",
    editorAlphaProxyStatus: tall && alpha ? "pending" : "none",
  };
}

/** Durations measured by the webview's own media elements. */
export function measured_duration(value: number): number | undefined {
  return Number.isFinite(value) && value > 0 ? Number(value.toFixed(2)) : undefined;
}
