import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem } from "../project/model";
import { create_initial_state } from "../project/state";
import { create_project_store } from "../project/store";
import { project_with, sequence_with, video_item } from "../project/test_fixtures";
import { TestHost, install_test_host } from "../host/test_host";
import { create_frame_store, create_initial_frame_state } from "./frame_store";
import type { Locale } from "../i18n/types";
import { create_native_action_runner } from "../host/native_action";
import { create_settings_actions } from "./settings_actions";
import { eventually } from "../project/test_wait";

let uninstall: () => void = () => {};
beforeEach(() => localStorage.clear());
afterEach(() => {
  uninstall();
  uninstall = () => {};
  vi.restoreAllMocks();
});

const proxied = () => video_item("clip", { proxyStatus: "ready", proxy240Path: "/cache/clip-240.mp4", proxy240ObjectUrl: "asset://clip-240" });

function setup(host: TestHost | null, items: FileMediaItem[] = [proxied()]) {
  if (host) uninstall = install_test_host(host);
  const store = create_project_store(create_initial_state(project_with([sequence_with("seq", [[]])], items)));
  const frame = create_frame_store(create_initial_frame_state(host !== null));
  const locale = { current: "en" as Locale };
  const alerts: string[] = [];
  const steps: string[] = [];
  const { run_native_action } = create_native_action_runner({ timeoutMessage: () => "timed out", alert: (m) => alerts.push(m) });
  const reset_proxy_work = vi.fn();
  const native = {
    saveEngineSettings: vi.fn(async (settings: unknown) => {
      steps.push(`engine ${JSON.stringify(settings)} after preview mode ${frame.getState().editorPreviewMode}`);
      await Promise.resolve();
      steps.push(`engine done, parallelism still ${frame.getState().bakeParallelism}`);
    }),
  };
  const settings = create_settings_actions({
    store,
    frame,
    native,
    locale: () => locale.current,
    setLocale: (next) => {
      steps.push(`locale ${next}`);
      locale.current = next;
    },
    run_native_action,
    reset_proxy_work,
  });
  return { store, frame, locale, alerts, settings, reset_proxy_work, steps };
}

const VALUES = { cacheGb: 3, editorPreviewMode: "normal", useNativeEngine: false, webmAlphaNativeSource: "webm", outputBakeParallelism: 2, locale: "ko" } as const;

describe("settings save", () => {
  it("applies in order: locale, preview mode, the engine's settings (waited for), then bake parallelism", async () => {
    const { frame, settings, steps } = setup(null);
    frame.openSettings(true);
    await settings.save_settings(VALUES);
    expect(steps).toEqual([
      "locale ko",
      'engine {"cacheGb":3,"nativeSource":"webm","nativeEngine":false} after preview mode normal',
      "engine done, parallelism still 1",
    ]);
    expect(frame.getState()).toMatchObject({ settingsDialog: null, editorPreviewMode: "normal", webmAlphaNativeSource: "webm", bakeParallelism: 2 });
    expect(["qiro.editorPreviewMode", "qiro.outputBakeParallelism"].map((key) => localStorage.getItem(key))).toEqual(["normal", "2"]);
  });
});

describe("cache folders", () => {
  it("a refused clear keeps the proxies the project knows; a done one forgets them", async () => {
    const host = new TestHost().on("clear_cache_folder", () => {
      throw "Permission denied (os error 13)";
    });
    const { store, alerts, settings, reset_proxy_work } = setup(host);
    const proxies = () => store.getState().project.mediaItems.find((item) => item.id === "clip") as FileMediaItem | undefined;
    settings.clear_cache_folder("video-proxies");
    await eventually(() => expect(alerts).toEqual(["Permission denied (os error 13)"]));
    expect(proxies()).toMatchObject({ proxyStatus: "ready", proxy240Path: "/cache/clip-240.mp4" });
    expect(reset_proxy_work).toHaveBeenCalledOnce();
    host.on("clear_cache_folder", () => null);
    settings.clear_cache_folder("video-proxies");
    await eventually(() => expect(proxies()?.proxy240Path).toBeUndefined());
    expect(proxies()?.proxyStatus).toBe("pending");
    expect(host.callsOf("clear_cache_folder").map((call) => call.args)).toEqual([{ cacheKind: "video-proxies" }, { cacheKind: "video-proxies" }]);
  });

  it("forgets the HAP versions only once their folder was cleared", async () => {
    const host = new TestHost().on("clear_cache_folder", () => {
      throw "busy";
    });
    const { store, settings } = setup(host, [video_item("a", { nativeOptimizedPath: "/hap/a.mov", nativeOptimizedStatus: "available", nativeOptimizedKind: "hap" })]);
    const item = () => store.getState().project.mediaItems.find((candidate) => candidate.id === "a") as FileMediaItem;
    settings.clear_cache_folder("native-optimized");
    await eventually(() => expect(host.callsOf("clear_cache_folder")).toHaveLength(1));
    await eventually(() => expect(item().nativeOptimizedPath).toBe("/hap/a.mov"));
    host.on("clear_cache_folder", () => null);
    settings.clear_cache_folder("native-optimized");
    await eventually(() => expect(item().nativeOptimizedPath).toBeUndefined());
    expect(item()).toMatchObject({ nativeOptimizedStatus: "none", nativeOptimizedKind: "none" });
  });

  it("the preview menu's Clear Proxies empties the media tools' proxy folder the same way", async () => {
    const host = new TestHost().on("clear_video_proxies", () => null);
    const { store, settings, reset_proxy_work } = setup(host);
    settings.clear_proxy_folder();
    await eventually(() => expect(store.getState().project.mediaItems[0]).toMatchObject({ proxyStatus: "pending" }));
    expect((store.getState().project.mediaItems[0] as FileMediaItem).proxy240Path).toBeUndefined();
    expect(reset_proxy_work).toHaveBeenCalledOnce();
    expect(host.calls.map((call) => call.command)).toEqual(["clear_video_proxies"]);
  });
});
