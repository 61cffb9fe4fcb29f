import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem, Project } from "../project/model";
import { create_initial_state } from "../project/state";
import { create_project_store } from "../project/store";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { TestHost, install_test_host } from "../host/test_host";
import { reset_media_work, watch_background_media_jobs } from "./background_jobs";
import { auto_optimize_media_to_hap, cancel_hap_conversion, optimize_media_to_hap, reset_hap_conversions_for_tests } from "./hap_conversion";
import { mediaJobsStore, reset_media_jobs_for_tests } from "./media_jobs";
import { create_proxy_queue } from "./proxy_queue";
import { alpha_proxy_heights, playback_proxy_heights } from "./proxy_requests";
import { processing_summary } from "./ProxyStatusIndicator";

let uninstall: () => void = () => {};

beforeEach(() => {
  reset_media_jobs_for_tests();
  reset_hap_conversions_for_tests();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
});

afterEach(() => {
  uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function editing(project: Project) {
  const store = create_project_store(create_initial_state());
  store.loadProject(project);
  return store;
}

const item_of = (store: ReturnType<typeof editing>, id: string) => store.getState().project.mediaItems.find((item) => item.id === id) as FileMediaItem;

function used(...items: FileMediaItem[]) {
  return editing(project_with([sequence_with("s", [items.map((item, index) => video_clip(`c${index}`, item.id, index * 5, 5))])], items));
}

describe("resetting the media work", () => {
  it("a reset of the media work empties the queue, the indicator and the cancelled conversions", () => {
    const queue = create_proxy_queue({ invoke: (() => new Promise(() => {})) as never, assetUrl: String, isDesktop: () => true, probePlayable: vi.fn() });
    queue.enqueue_playback_proxies([video_item("a")], [360], vi.fn());
    expect(mediaJobsStore.getState().proxyJobs).toHaveLength(1);
    reset_media_work(queue);
    expect(mediaJobsStore.getState().proxyJobs).toEqual([]);
  });

  // As opening a show does: the store takes the project (its videos' proxies
  // "pending"), then the work is reset.
  it("asks again for the proxies of a show opened before the reset", () => {
    const queue = create_proxy_queue({ invoke: (() => new Promise(() => {})) as never, assetUrl: String, isDesktop: () => true, probePlayable: vi.fn() });
    const tall = video_item("a", { height: 1080, proxyStatus: "pending", editorProxyStatus: "pending" });
    const store = used(tall);
    const watcher = watch_background_media_jobs(() => ({ previewQuality: "auto", outputQuality: "full", engineOn: false, nativeSource: "hap", ffmpeg: true }), { store, queue });
    try {
      expect(mediaJobsStore.getState().proxyJobs.length).toBeGreaterThan(0);
      store.loadProject(structuredClone(store.getState().project));
      reset_media_work(queue);
      expect(mediaJobsStore.getState().proxyJobs.map((job) => job.path)).toContain(tall.path);
    } finally {
      watcher.stop();
    }
  });
});

describe("HAP conversions", () => {
  const on = { engineOn: true, ffmpeg: true, nativeSource: "hap" as const };

  it("converts every used video without one, once per path, and records failures", async () => {
    const host = new TestHost().on("optimize_video_to_hap", (args) => {
      const { sourcePath } = args as { sourcePath: string };
      if (sourcePath.includes("bad")) throw "ffmpeg failed: boom";
      return `/hap/${sourcePath.split("/").pop()}.mov`;
    });
    uninstall = install_test_host(host);
    const store = used(video_item("good"), video_item("bad", { hasAlpha: true }), video_item("done", { nativeOptimizedStatus: "available", nativeOptimizedPath: "/hap/x.mov" }), video_item("hapfile", { nativeOptimizedStatus: "available", nativeOptimizedKind: "hap" }));
    const started = auto_optimize_media_to_hap(on, store);
    expect(auto_optimize_media_to_hap(on, store)).toHaveLength(0);
    await Promise.all(started);
    expect(host.callsOf("optimize_video_to_hap").map((call) => call.args)).toEqual([
      { sourcePath: "/media/good.mp4", targetKind: "hap" },
      { sourcePath: "/media/bad.mp4", targetKind: "hap-alpha" },
      { sourcePath: "/media/hapfile.mp4", targetKind: "hap" },
    ]);
    expect(item_of(store, "good")).toMatchObject({ nativeOptimizedStatus: "available", nativeOptimizedPath: "/hap/good.mp4.mov", runtimePlaybackMode: "native-optimized" });
    expect(item_of(store, "bad")).toMatchObject({ nativeOptimizedStatus: "failed", nativeOptimizedKind: "hap-alpha" });
    expect(auto_optimize_media_to_hap(on, store)).toHaveLength(0);
  });

  it.each([
    ["the engine is off", { ...on, engineOn: false }],
    ["the native source is WebM", { ...on, nativeSource: "webm" as const }],
    ["ffmpeg is missing", { ...on, ffmpeg: false }],
  ])("starts nothing when %s", (_name, conditions) => {
    uninstall = install_test_host(new TestHost());
    expect(auto_optimize_media_to_hap(conditions, used(video_item("a")))).toHaveLength(0);
  });

  it("a cancel stops the host's conversion, shows it stopping until it has ended, then puts the item back and keeps the background away", async () => {
    let finish: (path: string) => void = () => {};
    let refuse: (text: string) => void = () => {};
    const host = new TestHost()
      .on("optimize_video_to_hap", () => new Promise((resolve, reject) => ((finish = resolve), (refuse = reject))))
      .on("cancel_hap_conversion", () => {
        // The host stops ffmpeg; the conversion then answers.
        setTimeout(() => refuse("hap conversion was cancelled"), 0);
        return null;
      });
    uninstall = install_test_host(host);
    const store = used(video_item("a"));
    const started = auto_optimize_media_to_hap(on, store);
    expect(item_of(store, "a").nativeOptimizedStatus).toBe("pending");
    cancel_hap_conversion("/media/a.mp4");
    expect(host.callsOf("cancel_hap_conversion").map((call) => call.args)).toEqual([{ sourcePath: "/media/a.mp4", targetKind: "hap" }]);
    // Not claimed stopped before the host says so.
    expect(item_of(store, "a").nativeOptimizedStatus).toBe("pending");
    expect(mediaJobsStore.getState().hapStopping).toEqual(["/media/a.mp4"]);
    await Promise.all(started);
    expect(item_of(store, "a")).toMatchObject({ nativeOptimizedStatus: "none", nativeOptimizedKind: "none" });
    expect(item_of(store, "a").nativeOptimizedPath).toBeUndefined();
    expect(mediaJobsStore.getState().hapStopping).toEqual([]);
    expect(auto_optimize_media_to_hap(on, store)).toHaveLength(0);
    const manual = optimize_media_to_hap("a", on, store);
    finish("/hap/a.mov");
    await manual;
    expect(item_of(store, "a")).toMatchObject({ nativeOptimizedStatus: "available", nativeOptimizedPath: "/hap/a.mov" });
  });
});

describe("what the queue is asked for", () => {
  it.each([
    ["automatic preview, outputs at full", "auto", [undefined], [720, 360, 240], [720, 360, 240]],
    ["fixed 360p with a 720p output", "360p", ["720p"], [360, 720], [360, 720]],
    ["everything full: editor proxies only, alpha still 720", "full", [undefined, "full"], [], [720]],
  ] as const)("%s", (_name, preview, outputs, playback, alpha) => {
    const list = outputs.map((renderQuality, index) => ({ id: `o${index}`, renderQuality }) as never);
    expect(playback_proxy_heights(preview, list)).toEqual(playback);
    expect(alpha_proxy_heights(playback_proxy_heights(preview, list))).toEqual(alpha);
  });

  it("the indicator counts pending HAP conversions beside the proxy jobs", () => {
    const summary = processing_summary([], [video_item("a", { nativeOptimizedStatus: "pending" })]);
    expect(summary).toMatchObject({ count: 1, total: 0, percent: 0 });
    expect(processing_summary([{ path: "p", name: "n", status: "processing", totalTasks: 3, completedTasks: 1, currentHeight: 360 }], []).percent).toBe(33);
  });
});
