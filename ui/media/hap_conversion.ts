// HAP versions of the videos the timelines use, for the native engine: made in
// the background once per source, or on request from the media inspector.
import type { FileMediaItem, MediaItem } from "../project/model";
import { projectStore, type ProjectStore } from "../project/store";
import { invoke } from "../host/host";
import { set_hap_stopping } from "./media_jobs";
import { used_video_media_items } from "./proxy_requests";

export interface HapConditions {
  /** The native engine switch. */
  engineOn: boolean;
  /** The media tools say ffmpeg runs. */
  ffmpeg: boolean;
  /** The native playback source setting. */
  nativeSource: "hap" | "webm";
}

export function hap_generation_on(conditions: Pick<HapConditions, "engineOn" | "nativeSource">): boolean {
  return conditions.engineOn && conditions.nativeSource === "hap";
}

function target_kind(item: FileMediaItem): "hap" | "hap-alpha" {
  return item.hasAlpha ? "hap-alpha" : "hap";
}

const inFlight = new Set<string>();
// The target kind each converting source was sent with, for its cancel.
const kinds = new Map<string, string>();
// What each converting source had before, for a cancel to put back.
const before = new Map<string, Partial<MediaItem>>();
// Sources whose conversion the user cancelled: the background leaves them
// alone until the inspector's button asks again.
const cancelled = new Set<string>();

/** Whether the background would convert this item now. */
export function needs_hap_conversion(item: FileMediaItem): boolean {
  if (item.nativeOptimizedStatus === "pending" || item.nativeOptimizedStatus === "failed") return false;
  return !(item.nativeOptimizedStatus === "available" && item.nativeOptimizedPath !== undefined);
}

async function convert(store: ProjectStore, item: FileMediaItem, failureText: string, failedPatch: (kind: string) => Partial<MediaItem>): Promise<void> {
  const path = item.path;
  const kind = target_kind(item);
  inFlight.add(path);
  kinds.set(path, kind);
  if (!before.has(path)) before.set(path, { nativeOptimizedStatus: item.nativeOptimizedStatus, nativeOptimizedKind: item.nativeOptimizedKind });
  try {
    const output = await invoke<string>("optimize_video_to_hap", { sourcePath: path, targetKind: kind });
    if (cancelled.has(path)) return;
    store.updateMediaProxyByPath(path, {
      nativeOptimizedPath: output,
      nativeOptimizedStatus: "available",
      nativeOptimizedKind: kind,
      runtimePlaybackMode: "native-optimized",
    } as Partial<MediaItem>);
  } catch (error) {
    if (cancelled.has(path)) return;
    console.error(failureText, error);
    store.updateMediaProxyByPath(path, failedPatch(kind));
  } finally {
    // Only now has a cancelled conversion really ended: the item gets back
    // the status it had, and no longer shows as stopping.
    if (cancelled.has(path)) {
      store.updateMediaProxyByPath(path, before.get(path) ?? { nativeOptimizedStatus: "none" });
      set_hap_stopping(path, false);
    }
    inFlight.delete(path);
    kinds.delete(path);
    before.delete(path);
  }
}

/** Starts a conversion for every used video that has none, all at once. */
export function auto_optimize_media_to_hap(conditions: HapConditions, store: ProjectStore = projectStore): Promise<void>[] {
  if (!hap_generation_on(conditions) || !conditions.ffmpeg) return [];
  const started: Promise<void>[] = [];
  for (const item of used_video_media_items(store.getState().project)) {
    if (!needs_hap_conversion(item) || inFlight.has(item.path) || cancelled.has(item.path)) continue;
    store.updateMediaProxyByPath(item.path, { nativeOptimizedStatus: "pending", nativeOptimizedKind: target_kind(item) } as Partial<MediaItem>);
    started.push(
      convert(store, item, "Failed to auto-optimize media item to HAP:", (kind) => ({ nativeOptimizedStatus: "failed", nativeOptimizedKind: kind }) as Partial<MediaItem>),
    );
  }
  return started;
}

/** The inspector's button: converts one video item, whatever its status. */
export async function optimize_media_to_hap(mediaId: string, conditions: Pick<HapConditions, "engineOn" | "nativeSource">, store: ProjectStore = projectStore): Promise<void> {
  if (!hap_generation_on(conditions)) return;
  const item = store.getState().project.mediaItems.find((candidate) => candidate.id === mediaId);
  if (!item || item.type !== "video") return;
  cancelled.delete(item.path);
  store.updateMediaProxyByPath(item.path, { nativeOptimizedStatus: "pending" });
  await convert(store, item, "Failed to optimize media item to HAP:", () => ({ nativeOptimizedStatus: "failed" }));
}

/**
 * The user's cancel of a pending conversion: the host stops its ffmpeg, which
 * leaves no file, and the conversion answers that it was cancelled. Until it
 * has, the item shows as stopping; then it gets back the status it had, and
 * the background leaves the source alone until the inspector asks again.
 */
export function cancel_hap_conversion(path: string): void {
  if (!inFlight.has(path) || cancelled.has(path)) return;
  cancelled.add(path);
  set_hap_stopping(path, true);
  invoke("cancel_hap_conversion", { sourcePath: path, targetKind: kinds.get(path) ?? "hap" }).catch((error: unknown) => {
    console.warn("HAP conversion cancel failed; the conversion runs to its end and its answer is dropped.", error);
  });
}

/** A new or opened project starts with no cancelled conversions. */
export function forget_cancelled_hap_conversions(): void {
  cancelled.clear();
}

export function reset_hap_conversions_for_tests(): void {
  inFlight.clear();
  kinds.clear();
  before.clear();
  cancelled.clear();
}
