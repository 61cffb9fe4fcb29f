import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem } from "../project/model";
import { install_test_host } from "../host/test_host";
import { analyzeNativeMediaPathInputs, analyzeNativeMediaPaths, import_browser_files } from "./import";
import { dismiss_probe_fallback, mediaJobsStore, reset_media_jobs_for_tests } from "./media_jobs";
import { fake_probe, media_host, probe_refusal } from "./test_support";

let uninstall: () => void = () => {};

beforeEach(() => {
  reset_media_jobs_for_tests();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  URL.createObjectURL = vi.fn(() => `blob:test/${Math.random()}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  uninstall();
  vi.restoreAllMocks();
});

function pick(item: FileMediaItem, keys: (keyof FileMediaItem)[]) {
  return Object.fromEntries(keys.map((key) => [key, item[key]]));
}

const STATUS_KEYS: (keyof FileMediaItem)[] = ["runtimePlaybackMode", "proxyStatus", "editorProxyStatus", "alphaProxyStatus", "editorAlphaProxyStatus"];

describe("native import", () => {
  it.each<[string, Partial<FileMediaItem>]>([
    ["/m/h264.mp4", { type: "video", width: 160, height: 120, duration: 1.2, fps: 30, hasAlpha: false, hasAudio: false, runtimePlaybackMode: "webview-original", proxyStatus: "none", editorProxyStatus: "none" }],
    ["/m/odd_322x242.mp4", { type: "video", height: 242, runtimePlaybackMode: "webview-original", proxyStatus: "pending", editorProxyStatus: "pending", alphaProxyStatus: "none", editorAlphaProxyStatus: "none" }],
    ["/m/prores4444.mov", { type: "video", hasAlpha: true, alphaMode: "unknown", isProRes4444: true, runtimePlaybackMode: "webview-proxy" }],
    ["/m/vp9_alpha.webm", { type: "video", hasAlpha: true, runtimePlaybackMode: "webview-original", alphaProxyStatus: "none" }],
    ["/m/tone.wav", { type: "audio", duration: 0.5, hasAudio: true, hasVideo: false }],
    ["/m/alpha.png", { type: "image", width: 32, height: 32, hasVideo: true, hasAudio: false }],
  ])("%s", async (path, expected) => {
    uninstall = install_test_host(media_host());
    const [item] = await analyzeNativeMediaPaths([path], fake_probe({}, { width: 32, height: 32 }));
    expect(item).toMatchObject({ path, name: path.split("/").pop(), missing: false, ...expected });
  });

  it("a tall ProRes 4444 wants alpha proxies, a tall alpha WebM only the editor's", async () => {
    const host = media_host();
    host.on("get_media_metadata", () => ({ streams: [{ codec_type: "video", codec_name: "prores", profile: "4444", width: 1920, height: 1080, pix_fmt: "yuva444p10le" }], format: {} }));
    uninstall = install_test_host(host);
    const [mov] = await analyzeNativeMediaPaths(["/m/a.mov"], fake_probe());
    expect(pick(mov!, STATUS_KEYS)).toEqual({ runtimePlaybackMode: "webview-proxy", proxyStatus: "none", editorProxyStatus: "none", alphaProxyStatus: "pending", editorAlphaProxyStatus: "pending" });
    host.on("get_media_metadata", () => ({ streams: [{ codec_type: "video", codec_name: "vp9", width: 1920, height: 1080, pix_fmt: "yuv420p", tags: { alpha_mode: "1" } }], format: {} }));
    const [webm] = await analyzeNativeMediaPaths(["/m/a.webm"], fake_probe());
    expect(pick(webm!, STATUS_KEYS)).toEqual({ runtimePlaybackMode: "webview-original", proxyStatus: "none", editorProxyStatus: "none", alphaProxyStatus: "none", editorAlphaProxyStatus: "pending" });
  });

  it("refuses what ffprobe cannot read with its own text, and imports the rest in order", async () => {
    uninstall = install_test_host(media_host());
    const items = await analyzeNativeMediaPaths(["/m/h264.mp4", "/m/empty.mp4", "/m/not_media.mp4", "/m/readme.txt", "/m/noextension", "/m/tone.wav"], fake_probe());
    expect(items.map((item) => item.name)).toEqual(["h264.mp4", "tone.wav"]);
    const refusals = mediaJobsStore.getState().importRefusals;
    expect(refusals.map(({ name, error }) => ({ name, error }))).toEqual([
      { name: "empty.mp4", error: probe_refusal("empty.mp4") },
      { name: "not_media.mp4", error: probe_refusal("not_media.mp4") },
    ]);
    expect(refusals[1]!.error).toMatch(/^ffprobe failed: .*Invalid data found when processing input/s);
  });

  it("without ffprobe, the video element decides: a readable file imports, an unreadable one is refused", async () => {
    uninstall = install_test_host(media_host({ ffprobeMissing: true }));
    const probe = fake_probe({ [`http://127.0.0.1:1/fake-token/${encodeURIComponent("/m/good.mp4")}`]: { width: 640, height: 360, duration: 4 } });
    const items = await analyzeNativeMediaPaths(["/m/good.mp4", "/m/bad.mp4"], probe);
    expect(items).toHaveLength(1);
    expect(items[0]).toMatchObject({ width: 640, height: 360, duration: 4, hasAudio: false, proxyStatus: "pending" });
    expect(mediaJobsStore.getState().importRefusals.map((refusal) => refusal.name)).toEqual(["bad.mp4"]);
    expect(mediaJobsStore.getState().importRefusals[0]!.error).toMatch(/^failed to run ffprobe/);
  });

  it("with an ffprobe that fails on every file, the video element decides and the failure is told once", async () => {
    const host = media_host();
    host.on("get_media_metadata", () => {
      throw "ffprobe failed: error while loading shared libraries: libavdevice.so.59";
    });
    uninstall = install_test_host(host);
    const url = (path: string) => `http://127.0.0.1:1/fake-token/${encodeURIComponent(path)}`;
    const probe = fake_probe({ [url("/m/a.mp4")]: { width: 640, height: 360, duration: 4 }, [url("/m/b.mp4")]: { width: 320, height: 240, duration: 2 } });
    const items = await analyzeNativeMediaPaths(["/m/a.mp4", "/m/b.mp4", "/m/bad.mp4"], probe);
    expect(items.map((item) => [item.name, item.width, item.duration])).toEqual([["a.mp4", 640, 4], ["b.mp4", 320, 2]]);
    const state = mediaJobsStore.getState();
    expect(state.importRefusals.map((refusal) => [refusal.name, refusal.error])).toEqual([["bad.mp4", "ffprobe failed: error while loading shared libraries: libavdevice.so.59"]]);
    expect(state.probeFallback).toMatchObject({ name: "a.mp4", told: false });
    dismiss_probe_fallback();
    await analyzeNativeMediaPaths(["/m/a.mp4"], probe);
    expect(mediaJobsStore.getState().probeFallback?.told).toBe(true);
  });

  it("an image that does not decode is refused and its blob released", async () => {
    uninstall = install_test_host(media_host());
    expect(await analyzeNativeMediaPaths(["/m/broken.png"], fake_probe())).toEqual([]);
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(1);
    expect(mediaJobsStore.getState().importRefusals).toMatchObject([{ name: "broken.png" }]);
  });

  it("carries a preset entry's folder and runs the alpha probe only where metadata leaves it open", async () => {
    const host = media_host();
    uninstall = install_test_host(host);
    const items = await analyzeNativeMediaPathInputs([{ path: "/p/Intro/h264.mp4", folder: "Intro" }, "/p/prores4444.mov"], fake_probe());
    expect(items.map((item) => item.folder)).toEqual(["Intro", undefined]);
    expect(host.callsOf("detect_media_alpha_frame")).toHaveLength(0);
  });
});

describe("browser import", () => {
  function file(name: string, type: string, size = 10): File {
    return new File([new Uint8Array(size)], name, { type });
  }

  it("measures each kind with its element and refuses empty or unreadable files", async () => {
    const probe = fake_probe({}, { width: 1280, height: 720, duration: 3.333 });
    let calls = 0;
    probe.media = (_url, kind) => {
      calls += 1;
      return Promise.resolve(calls === 2 ? null : kind === "audio" ? { duration: 2 } : { width: 1280, height: 720, duration: 3.33 });
    };
    const files = [file("clip.webm", "video/webm"), file("broken.mp4", "video/mp4"), file("score.FLAC", ""), file("empty.png", "image/png", 0), file("notes.txt", "text/plain"), file("still.png", "image/png")];
    const items = await import_browser_files(files, probe);
    expect(items.map((item) => [item.name, item.type])).toEqual([["clip.webm", "video"], ["score.FLAC", "audio"], ["still.png", "image"]]);
    expect(items[0]).toMatchObject({ path: "clip.webm", width: 1280, height: 720, duration: 3.33, hasAudio: true, proxyStatus: "pending", editorProxyStatus: "pending" });
    expect(items[1]).toMatchObject({ duration: 2, hasAudio: true });
    expect(mediaJobsStore.getState().importRefusals.map((refusal) => refusal.name)).toEqual(["broken.mp4", "empty.png"]);
  });
});
