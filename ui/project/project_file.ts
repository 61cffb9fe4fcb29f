// The ".qiro" project file: the document, its writer, its reader and the
// hydration that turns a read document back into a working project.
import { initial_proxy_statuses, is_webm_path } from "./media";
import type { FileMediaItem, MediaItem, Project, ProxyStatus } from "./model";
import { is_finite_number, is_record } from "./numbers";
import { repair_project_records } from "./record_repair";
import { normalize_sequence_clips } from "./sequence_sync";

export const PROJECT_SCHEMA_VERSION = 1;
export const NOT_JSON_ERROR = "Project file is not valid JSON.";
export const UNSUPPORTED_SCHEMA_ERROR = "Project file schema is not supported.";

export interface ProjectDocument {
  schemaVersion: 1;
  project: Record<string, unknown>;
}

export type ParsedProjectDocument = { ok: true; document: ProjectDocument } | { ok: false; error: string };

/** What hydration needs of the host; in a plain browser `runtimeAvailable` is false. */
export interface ProjectFileHost {
  runtimeAvailable: boolean;
  mediaPathExists(path: string): Promise<boolean>;
  assetUrlOfPath(path: string): string;
}

// Writing

/**
 * The source file is itself HAP: a kind without a program-made version. While
 * a conversion is pending or after it failed, the kind is the version's. Where
 * availability could not be checked (a plain browser) the status stays "none"
 * and the stored kind is kept.
 */
function source_is_hap(item: FileMediaItem): boolean {
  return (
    item.nativeOptimizedKind !== undefined &&
    item.nativeOptimizedKind !== "none" &&
    item.nativeOptimizedStatus !== "pending" &&
    item.nativeOptimizedStatus !== "failed" &&
    !item.nativeOptimizedPath
  );
}

function written_playback_mode(item: FileMediaItem): FileMediaItem["runtimePlaybackMode"] {
  if (source_is_hap(item)) return "native-optimized";
  if (item.runtimePlaybackMode === "native-optimized") return item.hasAlpha ? "webview-proxy" : "webview-original";
  return item.runtimePlaybackMode;
}

function written_media_item(item: MediaItem): Record<string, unknown> {
  if (item.type === "sequence") {
    return {
      id: item.id, type: item.type, name: item.name, path: "", sequenceId: item.sequenceId, sourceIn: item.sourceIn,
      duration: item.duration, width: item.width, height: item.height, fps: item.fps, hasVideo: item.hasVideo, hasAudio: item.hasAudio,
    };
  }
  return {
    id: item.id,
    type: item.type,
    name: item.name,
    path: item.path,
    folder: item.folder,
    hasAlpha: item.hasAlpha,
    alphaMode: item.alphaMode,
    alphaWarning: item.alphaWarning,
    runtimePlaybackMode: written_playback_mode(item),
    nativeOptimizedKind: source_is_hap(item) ? item.nativeOptimizedKind : "none",
    isProRes4444: item.isProRes4444,
    bitDepth: item.bitDepth,
    duration: item.duration,
    width: item.width,
    height: item.height,
    fps: item.fps,
    hasVideo: item.hasVideo,
    hasAudio: item.hasAudio,
  };
}

export function serialize_project_document(project: Project): ProjectDocument {
  const synced = normalize_sequence_clips(project);
  return {
    schemaVersion: PROJECT_SCHEMA_VERSION,
    project: {
      id: synced.id,
      name: synced.name,
      mediaItems: synced.mediaItems.map(written_media_item),
      sequences: synced.sequences,
      surfaces: synced.surfaces,
      outputs: synced.outputs,
      allSurfaceInPoint: synced.allSurfaceInPoint,
      allSurfaceOutPoint: synced.allSurfaceOutPoint,
      activeSequenceId: synced.activeSequenceId,
    },
  };
}

/** 2-space indentation; absent values are left out. */
export function project_document_text(project: Project): string {
  return JSON.stringify(serialize_project_document(project), null, 2);
}

// Reading

const is_text = (value: unknown): value is string => typeof value === "string";
const absent_or_finite = (value: unknown) => value === undefined || is_finite_number(value);

function is_valid_media_item(value: unknown): boolean {
  if (!is_record(value)) return false;
  if (value.type === "sequence") {
    return (
      is_text(value.id) && is_text(value.name) && is_text(value.sequenceId) && absent_or_finite(value.sourceIn) &&
      [value.duration, value.width, value.height, value.fps].every(is_finite_number)
    );
  }
  return (value.type === "video" || value.type === "audio" || value.type === "image") && is_text(value.id) && is_text(value.name) && is_text(value.path);
}

function is_valid_sequence(value: unknown): boolean {
  return (
    is_record(value) && is_text(value.id) && is_text(value.name) &&
    [value.duration, value.fps, value.width, value.height].every(is_finite_number) &&
    Array.isArray(value.videoLayers) && Array.isArray(value.audioLayers)
  );
}

export function is_supported_project_document(value: unknown): value is ProjectDocument {
  if (!is_record(value) || value.schemaVersion !== PROJECT_SCHEMA_VERSION || !is_record(value.project)) return false;
  const p = value.project;
  return (
    is_text(p.id) && is_text(p.name) &&
    Array.isArray(p.mediaItems) && p.mediaItems.every(is_valid_media_item) &&
    Array.isArray(p.sequences) && p.sequences.every(is_valid_sequence) &&
    (p.surfaces === undefined || Array.isArray(p.surfaces)) &&
    (p.outputs === undefined || Array.isArray(p.outputs)) &&
    absent_or_finite(p.allSurfaceInPoint) && absent_or_finite(p.allSurfaceOutPoint) &&
    (p.activeSequenceId === undefined || is_text(p.activeSequenceId))
  );
}

/** Never throws: a file that is not JSON or not a project answers one of the two texts. */
export function parse_project_document(text: string): ParsedProjectDocument {
  let value: unknown;
  try {
    // Editors on Windows like to start UTF-8 files with a byte-order mark.
    value = JSON.parse(text.startsWith("\uFEFF") ? text.slice(1) : text);
  } catch {
    return { ok: false, error: NOT_JSON_ERROR };
  }
  return is_supported_project_document(value) ? { ok: true, document: value } : { ok: false, error: UNSUPPORTED_SCHEMA_ERROR };
}

// Hydration

async function exists(host: ProjectFileHost, path: string): Promise<boolean> {
  try {
    return (await host.mediaPathExists(path)) === true;
  } catch {
    return false;
  }
}

async function hydrate_file_item(item: FileMediaItem, host: ProjectFileHost): Promise<FileMediaItem> {
  if (!host.runtimeAvailable) return { ...item, missing: true };
  const found = await exists(host, item.path);
  const kind = item.nativeOptimizedKind;
  const hap = kind !== "none" && typeof item.nativeOptimizedPath !== "string";
  const alpha = item.hasAlpha === true;
  const webm = is_webm_path(item.path);
  let mode = item.runtimePlaybackMode;
  if (hap) mode = "native-optimized";
  else if (mode === "native-optimized") mode = alpha && !webm ? "webview-proxy" : "webview-original";
  else if (alpha && webm && item.type === "video") mode = "webview-original";
  const next: FileMediaItem = {
    ...item,
    missing: !found,
    nativeOptimizedKind: hap ? kind : "none",
    nativeOptimizedStatus: hap ? "available" : "none",
    ...initial_proxy_statuses(item),
  };
  if (found) next.objectUrl = host.assetUrlOfPath(item.path);
  else delete next.objectUrl;
  delete next.nativeOptimizedPath;
  if (mode === undefined) delete next.runtimePlaybackMode;
  else next.runtimePlaybackMode = mode;
  return next;
}

/** The records come back repaired; absent optional fields stay absent. */
export async function hydrate_loaded_project(document: ProjectDocument, host: ProjectFileHost): Promise<Project> {
  const stored = repair_project_records(document.project);
  const mediaItems = await Promise.all(
    stored.mediaItems.map((item) => (item.type === "sequence" ? Promise.resolve(item) : hydrate_file_item(item, host))),
  );
  const { sequences } = stored;
  const storedActive = stored.activeSequenceId;
  const active = sequences.some((s) => s.id === storedActive) ? storedActive : sequences[0]?.id;
  const project: Project = { id: stored.id, name: stored.name, mediaItems, sequences, surfaces: stored.surfaces, outputs: stored.outputs };
  if (stored.allSurfaceInPoint !== undefined) project.allSurfaceInPoint = stored.allSurfaceInPoint;
  if (stored.allSurfaceOutPoint !== undefined) project.allSurfaceOutPoint = stored.allSurfaceOutPoint;
  if (active !== undefined) project.activeSequenceId = active;
  return project;
}

// Output windows

export interface ProxyMediaEntry {
  mediaItemId: string;
  alphaProxy720Path?: string;
  alphaProxy360Path?: string;
  alphaProxy240Path?: string;
  alphaProxyStatus?: ProxyStatus;
  proxy720Path?: string;
  proxy360Path?: string;
  proxy240Path?: string;
  proxyStatus?: ProxyStatus;
}

export function proxy_media_snapshot(items: readonly MediaItem[]): ProxyMediaEntry[] {
  return items
    .filter((item): item is FileMediaItem => item.type === "video" && (item.proxyStatus === "ready" || item.alphaProxyStatus === "ready"))
    .map((item) => ({
      mediaItemId: item.id,
      alphaProxy720Path: item.alphaProxy720Path,
      alphaProxy360Path: item.alphaProxy360Path,
      alphaProxy240Path: item.alphaProxy240Path,
      alphaProxyStatus: item.alphaProxyStatus,
      proxy720Path: item.proxy720Path,
      proxy360Path: item.proxy360Path,
      proxy240Path: item.proxy240Path,
      proxyStatus: item.proxyStatus,
    }));
}

const PROXY_STATUSES: readonly unknown[] = ["none", "pending", "ready", "failed"];
const ENTRY_PATHS = ["alphaProxy720Path", "alphaProxy360Path", "alphaProxy240Path", "proxy720Path", "proxy360Path", "proxy240Path"] as const;

function is_valid_entry(value: unknown): value is ProxyMediaEntry {
  return (
    is_record(value) && is_text(value.mediaItemId) &&
    ENTRY_PATHS.every((key) => value[key] === undefined || is_text(value[key])) &&
    [value.proxyStatus, value.alphaProxyStatus].every((status) => status === undefined || PROXY_STATUSES.includes(status))
  );
}

export interface FullSnapshotMessage {
  projectSnapshot: ProjectDocument;
  proxyMediaItems?: unknown;
}

export async function hydrate_projection_snapshot(message: FullSnapshotMessage, host: ProjectFileHost): Promise<Project> {
  const project = await hydrate_loaded_project(message.projectSnapshot, host);
  if (!host.runtimeAvailable || !Array.isArray(message.proxyMediaItems)) return project;
  const entries = new Map(message.proxyMediaItems.filter(is_valid_entry).map((entry) => [entry.mediaItemId, entry]));
  const mediaItems = await Promise.all(
    project.mediaItems.map(async (item) => {
      const entry = entries.get(item.id);
      if (item.type !== "video" || !entry || (entry.proxyStatus !== "ready" && entry.alphaProxyStatus !== "ready")) return item;
      const next: FileMediaItem = { ...item };
      const found: Record<string, boolean> = {};
      for (const key of ENTRY_PATHS) {
        const path = entry[key];
        const urlKey = key.replace("Path", "ObjectUrl") as keyof FileMediaItem;
        found[key] = !!path && (await exists(host, path));
        if (found[key]) {
          (next as unknown as Record<string, unknown>)[key] = path;
          (next as unknown as Record<string, unknown>)[urlKey] = host.assetUrlOfPath(path!);
        } else {
          delete next[key];
          delete next[urlKey];
        }
      }
      if (found.alphaProxy720Path || found.alphaProxy360Path || found.alphaProxy240Path) next.alphaProxyStatus = "ready";
      if (found.proxy720Path || found.proxy360Path || found.proxy240Path) next.proxyStatus = "ready";
      return next;
    }),
  );
  return { ...project, mediaItems };
}

const REVOKED_URLS = [
  "objectUrl", "proxy720ObjectUrl", "proxy360ObjectUrl", "proxy240ObjectUrl",
  "alphaProxy720ObjectUrl", "alphaProxy360ObjectUrl", "alphaProxy240ObjectUrl", "editorProxy240ObjectUrl", "editorAlphaProxy240ObjectUrl",
] as const;

export function revoke_media_object_urls(items: readonly MediaItem[], revoke: (url: string) => void = (url) => URL.revokeObjectURL(url)): void {
  for (const item of items) {
    if (item.type === "sequence") continue;
    for (const key of REVOKED_URLS) {
      const url = item[key];
      if (typeof url === "string" && url.startsWith("blob:")) {
        try {
          revoke(url);
        } catch {
          // A URL the page no longer knows is already gone.
        }
      }
    }
  }
}
