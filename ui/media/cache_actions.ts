// The cache folders' open and clear actions of the preview menu and the
// settings dialog, each through the editor's one-at-a-time native runner.
// Clearing abandons the background work first, but the project forgets its
// proxies or HAP versions only once the folder really was cleared: after a
// failed clear the files are still there and the items still point at them.
import { projectStore, type ProjectStore } from "../project/store";
import { invoke, native_runtime_available } from "../shell/host";
import type { RunNativeAction } from "../shell/native_action";
import { publish_proxy_jobs } from "./media_jobs";
import { proxyQueue, type ProxyQueue } from "./proxy_queue";

export type CacheKind = "video-proxies" | "native-optimized" | "output-bakes";

export const CACHE_KINDS: readonly CacheKind[] = ["output-bakes", "native-optimized", "video-proxies"];

const OPEN_LIMIT_MS = 3000;
const CLEAR_LIMIT_MS = 5000;

export interface CacheActionContext {
  run: RunNativeAction;
  store?: ProjectStore;
  queue?: ProxyQueue;
}

function abandon_proxy_work(queue: ProxyQueue): void {
  queue.reset_proxy_queue();
  publish_proxy_jobs([]);
}

export async function open_proxy_folder({ run }: CacheActionContext): Promise<void> {
  if (!native_runtime_available()) return;
  await run(() => invoke("open_video_proxy_folder"), OPEN_LIMIT_MS, "open proxy folder");
}

export async function clear_proxy_folder({ run, store = projectStore, queue = proxyQueue }: CacheActionContext): Promise<void> {
  if (!native_runtime_available()) return;
  await run(
    async () => {
      abandon_proxy_work(queue);
      await invoke("clear_video_proxies");
      store.clearMediaProxies();
    },
    CLEAR_LIMIT_MS,
    "clear proxy folder",
  );
}

export async function open_cache_folder(kind: CacheKind, { run }: CacheActionContext): Promise<void> {
  if (!native_runtime_available()) return;
  await run(() => invoke("open_cache_folder", { cacheKind: kind }), OPEN_LIMIT_MS, `open ${kind} folder`);
}

export async function clear_cache_folder(kind: CacheKind, { run, store = projectStore, queue = proxyQueue }: CacheActionContext): Promise<void> {
  if (!native_runtime_available()) return;
  await run(
    async () => {
      if (kind === "video-proxies") abandon_proxy_work(queue);
      await invoke("clear_cache_folder", { cacheKind: kind });
      if (kind === "video-proxies") store.clearMediaProxies();
      if (kind === "native-optimized") store.clearNativeOptimizedMedia();
    },
    CLEAR_LIMIT_MS,
    `clear ${kind} folder`,
  );
}
