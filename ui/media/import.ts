// Files into media items: native paths are measured with the media tools
// (ffprobe, the alpha probe), browser files with the webview's elements. A
// file that nothing could read is refused with the reader's own text and
// never becomes an item; the other files of the same import go on.
import { initial_proxy_statuses, is_webm_path, media_kind_from_extension, media_kind_from_file, type FileMediaKind } from "../project/media";
import type { FileMediaItem, RuntimePlaybackMode } from "../project/model";
import { new_id } from "../project/numbers";
import { asset_url_of_path, invoke } from "../host/host";
import { browser_element_probe, type ElementInfo, type ElementProbe } from "./media_elements";
import { read_media_metadata, type MediaMetadata } from "./metadata";
import { report_import_refusals, report_probe_fallback, type ImportRefusal } from "./media_jobs";

export interface PresetMediaEntry {
  path: string;
  folder: string;
}

export type NativeMediaInput = string | PresetMediaEntry;

type Analysis = { item: FileMediaItem } | { refusal: ImportRefusal };

/** The text after the last "/" or "\". */
export function file_name_of_path(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/**
 * Dropped files of a media kind; the others are refused with a message
 * rather than skipped without a word, since the user chose them by hand.
 */
export function keep_droppable<T extends File | string>(dropped: readonly T[]): T[] {
  const kind_of = (entry: T) => (typeof entry === "string" ? media_kind_from_extension(entry) : media_kind_from_file(entry));
  const name_of = (entry: T) => (typeof entry === "string" ? file_name_of_path(entry) : entry.name);
  report_import_refusals(
    dropped.filter((entry) => kind_of(entry) === null).map((entry) => ({ name: name_of(entry), path: typeof entry === "string" ? entry : entry.name, unsupported: true })),
  );
  return dropped.filter((entry) => kind_of(entry) !== null);
}

export function image_mime_from_path(path: string): string {
  const dot = path.lastIndexOf(".");
  const extension = dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
  const types: Record<string, string> = {
    jpg: "image/jpeg",
    jpeg: "image/jpeg",
    png: "image/png",
    webp: "image/webp",
    gif: "image/gif",
    bmp: "image/bmp",
  };
  return types[extension] ?? "application/octet-stream";
}

function base_item(kind: FileMediaKind, name: string, path: string, objectUrl: string): FileMediaItem {
  return {
    id: new_id(),
    type: kind,
    name,
    path,
    objectUrl,
    hasVideo: kind !== "audio",
    hasAudio: kind === "audio",
    missing: false,
    nativeOptimizedKind: "none",
    nativeOptimizedStatus: "none",
    proxyStatus: "none",
    alphaProxyStatus: "none",
    editorProxyStatus: "none",
    editorAlphaProxyStatus: "none",
  };
}

function with_size(item: FileMediaItem, info: ElementInfo | null | undefined): FileMediaItem {
  const next = { ...item };
  if (info?.width !== undefined) next.width = info.width;
  if (info?.height !== undefined) next.height = info.height;
  return next;
}

function release_url(url: string): void {
  if (url.startsWith("blob:")) URL.revokeObjectURL(url);
}

/** The file's bytes as a blob URL; on failure the asset address of the path. */
export async function read_native_image_url(path: string): Promise<string> {
  try {
    const bytes = await invoke<number[]>("read_image_file", { path });
    return URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: image_mime_from_path(path) }));
  } catch (error) {
    console.warn("Native image file read failed; falling back to asset URL.", error);
    return asset_url_of_path(path);
  }
}

function playback_mode(metadata: MediaMetadata, path: string): RuntimePlaybackMode {
  if (metadata.nativeOptimizedKind !== undefined && metadata.nativeOptimizedKind !== "none") return "native-optimized";
  if (metadata.hasAlpha) return is_webm_path(path) ? "webview-original" : "webview-proxy";
  return "webview-original";
}

async function analyze_native_media_path(input: NativeMediaInput, probe: ElementProbe): Promise<Analysis> {
  const path = typeof input === "string" ? input : input.path;
  const kind = media_kind_from_extension(path) ?? "video";
  const name = file_name_of_path(path);
  const refuse = (error?: string): Analysis => ({ refusal: { name, path, ...(error === undefined ? {} : { error }) } });
  const objectUrl = kind === "image" ? await read_native_image_url(path) : asset_url_of_path(path);
  let item = base_item(kind, name, path, objectUrl);
  if (typeof input !== "string") item.folder = input.folder;

  if (kind === "image") {
    const size = await probe.image(objectUrl);
    if (!size) {
      release_url(objectUrl);
      return refuse();
    }
    return { item: with_size(item, size) };
  }

  // Whatever kept ffprobe from reading the file (missing, broken, or the file
  // itself), the webview's element judges it next; ffprobe's text is kept for
  // a refusal, and a file the element reads says once that ffprobe failed.
  const reading = await read_media_metadata(path);
  const imported = (result: Analysis): Analysis => {
    if (!reading.ok && !reading.toolMissing && "item" in result) report_probe_fallback(name, reading.error);
    return result;
  };
  const metadata: MediaMetadata = reading.ok ? reading.metadata : { hasAudio: false };

  if (kind === "audio") {
    let duration = metadata.duration;
    if (!reading.ok) {
      const info = await probe.media(objectUrl, "audio");
      if (!info) return refuse(reading.error);
      duration = info.duration;
    }
    return imported({ item: duration === undefined ? item : { ...item, duration } });
  }

  let element: ElementInfo | null = null;
  if (metadata.width === undefined || metadata.height === undefined) {
    element = await probe.media(objectUrl, "video");
    if (!element && !reading.ok) return refuse(reading.error);
  }
  const { width, height, duration, ...rest } = metadata;
  item = { ...item, ...rest, hasVideo: true, hasAudio: metadata.hasAudio };
  const measured = { width: width ?? element?.width, height: height ?? element?.height, duration: duration ?? element?.duration };
  for (const key of ["width", "height", "duration"] as const) if (measured[key] !== undefined) item[key] = measured[key];
  if (metadata.nativeOptimizedKind === undefined) item.nativeOptimizedKind = "none";
  if (metadata.nativeOptimizedStatus === undefined) item.nativeOptimizedStatus = "none";
  item.runtimePlaybackMode = playback_mode(metadata, path);
  return imported({ item: { ...item, ...initial_proxy_statuses(item) } });
}

async function settle_all(analyses: Promise<Analysis>[], paths: string[]): Promise<FileMediaItem[]> {
  const settled = await Promise.allSettled(analyses);
  const items: FileMediaItem[] = [];
  const refusals: ImportRefusal[] = [];
  settled.forEach((result, index) => {
    const path = paths[index]!;
    if (result.status === "rejected") {
      console.warn("Native media import skipped.", { path, error: result.reason });
      refusals.push({ name: file_name_of_path(path), path, error: String(result.reason) });
    } else if ("refusal" in result.value) {
      console.warn("Native media import skipped.", { path, error: result.value.refusal.error });
      refusals.push(result.value.refusal);
    } else {
      items.push(result.value.item);
    }
  });
  report_import_refusals(refusals);
  return items;
}

/** Paths or preset entries: those of a media kind, all analysed at once, answered in input order. */
export function analyzeNativeMediaPathInputs(inputs: readonly NativeMediaInput[], probe: ElementProbe = browser_element_probe): Promise<FileMediaItem[]> {
  const kept = inputs.filter((input) => media_kind_from_extension(typeof input === "string" ? input : input.path) !== null);
  return settle_all(
    kept.map((input) => analyze_native_media_path(input, probe)),
    kept.map((input) => (typeof input === "string" ? input : input.path)),
  );
}

export function analyzeNativeMediaPaths(paths: readonly string[], probe: ElementProbe = browser_element_probe): Promise<FileMediaItem[]> {
  return analyzeNativeMediaPathInputs(paths, probe);
}

async function analyze_browser_media_file(file: File, probe: ElementProbe): Promise<Analysis> {
  const kind = media_kind_from_file(file) ?? "video";
  const ownPath = (file as File & { path?: unknown }).path;
  const path = typeof ownPath === "string" && ownPath !== "" ? ownPath : file.name;
  const objectUrl = URL.createObjectURL(file);
  const refuse = (): Analysis => {
    URL.revokeObjectURL(objectUrl);
    return { refusal: { name: file.name, path } };
  };
  const item = base_item(kind, file.name, path, objectUrl);
  if (file.size === 0) return refuse();
  const measuring = URL.createObjectURL(file);
  let info: ElementInfo | null;
  try {
    info = kind === "image" ? await probe.image(measuring) : await probe.media(measuring, kind);
  } finally {
    URL.revokeObjectURL(measuring);
  }
  if (!info) return refuse();
  if (kind === "image") return { item: with_size(item, info) };
  const measured = info.duration === undefined ? item : { ...item, duration: info.duration };
  if (kind === "audio") return { item: measured };
  const video = { ...with_size(measured, info), hasAudio: true };
  const tall = video.height !== undefined && video.height > 240;
  return { item: { ...video, proxyStatus: tall ? "pending" : "none", editorProxyStatus: tall ? "pending" : "none" } };
}

/** Browser files of a media kind, all analysed at once, answered in input order. */
export async function import_browser_files(files: Iterable<File>, probe: ElementProbe = browser_element_probe): Promise<FileMediaItem[]> {
  const kept = [...files].filter((file) => media_kind_from_file(file) !== null);
  return settle_all(
    kept.map((file) => analyze_browser_media_file(file, probe)),
    kept.map((file) => file.name),
  );
}
