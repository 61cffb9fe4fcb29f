// Keeps the background work in step with the project: proxies and HAP
// versions for the videos the timelines use, started whenever the used items,
// the heights the editor plays at, or the conditions change.
import { useEffect, useRef } from "react";
import type { MediaItem, RenderQuality } from "../project/model";
import { projectStore, type ProjectStore } from "../project/store";
import { publish_proxy_jobs } from "./media_jobs";
import { auto_optimize_media_to_hap, forget_cancelled_hap_conversions } from "./hap_conversion";
import { proxyQueue, type ProxyQueue } from "./proxy_queue";
import {
  alpha_proxy_heights,
  hap_request_signature,
  playback_proxy_heights,
  proxy_request_signature,
  used_video_media_items,
  type PreviewQualityChoice,
} from "./proxy_requests";

export interface BackgroundJobSettings {
  previewQuality: PreviewQualityChoice;
  outputQuality: RenderQuality;
  engineOn: boolean;
  nativeSource: "hap" | "webm";
  /** The media tools say ffmpeg runs. */
  ffmpeg: boolean;
}

export interface BackgroundJobOptions {
  store?: ProjectStore;
  queue?: ProxyQueue;
}

// The running watchers: a reset of the media work drops the jobs they asked
// for, so each forgets what it asked and asks again.
const watchers = new Set<{ forget: () => void; check: () => void }>();

/** Watches the stores until stopped; `settings` is read on every check. */
export function watch_background_media_jobs(settings: () => BackgroundJobSettings, options: BackgroundJobOptions = {}): { check: () => void; stop: () => void } {
  const store = options.store ?? projectStore;
  const queue = options.queue ?? proxyQueue;
  const update = (path: string, patch: Partial<MediaItem>) => store.updateMediaProxyByPath(path, patch);
  let proxySignature = "";
  let hapSignature = "";
  let seen: { project: unknown; settings: string } | null = null;

  const check = () => {
    const current = settings();
    const { ffmpeg } = current;
    const { project } = store.getState();
    // Playhead and selection changes leave the project as it was: nothing to do.
    const settingsKey = JSON.stringify(current);
    if (seen && seen.project === project && seen.settings === settingsKey) return;
    seen = { project, settings: settingsKey };
    const used = used_video_media_items(project);
    const playback = playback_proxy_heights(current.previewQuality, project.outputs, current.outputQuality);
    const nextProxy = `${ffmpeg}|${proxy_request_signature(used, playback)}`;
    if (nextProxy !== proxySignature) {
      proxySignature = nextProxy;
      if (ffmpeg && used.length > 0) {
        queue.enqueue_editor_proxies(used, update);
        const opaque = used.filter((item) => !item.hasAlpha);
        const alpha = used.filter((item) => item.hasAlpha);
        if (playback.length > 0 && opaque.length > 0) queue.enqueue_playback_proxies(opaque, playback, update);
        if (alpha.length > 0) queue.enqueue_playback_proxies(alpha, alpha_proxy_heights(playback), update);
      }
    }
    const nextHap = `${ffmpeg}|${current.engineOn}|${current.nativeSource}|${hap_request_signature(used)}`;
    if (nextHap !== hapSignature) {
      hapSignature = nextHap;
      auto_optimize_media_to_hap({ engineOn: current.engineOn, ffmpeg, nativeSource: current.nativeSource }, store);
    }
  };

  const watcher = {
    forget: () => {
      proxySignature = "";
      hapSignature = "";
      seen = null;
    },
    check,
  };
  watchers.add(watcher);
  const unsubscribe = store.subscribe(check);
  check();
  return {
    check,
    stop: () => {
      unsubscribe();
      watchers.delete(watcher);
    },
  };
}

/** The editor's hook: watches while mounted, and checks again when the settings change. */
export function useBackgroundMediaJobs(settings: BackgroundJobSettings): void {
  const latest = useRef(settings);
  latest.current = settings;
  const watcher = useRef<ReturnType<typeof watch_background_media_jobs> | null>(null);
  useEffect(() => {
    watcher.current = watch_background_media_jobs(() => latest.current);
    return () => {
      watcher.current?.stop();
      watcher.current = null;
    };
  }, []);
  const { previewQuality, outputQuality, engineOn, nativeSource, ffmpeg } = settings;
  useEffect(() => watcher.current?.check(), [previewQuality, outputQuality, engineOn, nativeSource, ffmpeg]);
}

/**
 * A new or opened project, or cleared proxies: the background work starts
 * afresh, for the project the store holds (an opened one is in it already).
 */
export function reset_media_work(queue: ProxyQueue = proxyQueue): void {
  queue.reset_proxy_queue();
  publish_proxy_jobs([]);
  forget_cancelled_hap_conversions();
  for (const watcher of [...watchers]) {
    watcher.forget();
    watcher.check();
  }
}
