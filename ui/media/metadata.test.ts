import { describe, expect, it, vi } from "vitest";
import { metadata_from_report, type MediaMetadata, type ProbeReport, type ProbeStream } from "./metadata";
import { probe_report } from "./test_support";

async function read(report: ProbeReport, path: string, alphaFrame = false) {
  const probe = vi.fn(() => Promise.resolve(alphaFrame));
  const metadata = await metadata_from_report(report, path, probe);
  return { metadata, probed: probe.mock.calls.length > 0 };
}

function video(stream: ProbeStream, format: ProbeReport["format"] = {}): ProbeReport {
  return { streams: [{ codec_type: "video", width: 1920, height: 1080, ...stream }], format };
}

describe("metadata of the saved ffprobe reports", () => {
  it.each<[string, boolean, Partial<MediaMetadata>]>([
    ["h264.mp4", false, { duration: 1.2, width: 160, height: 120, fps: 30, hasAlpha: false, alphaMode: "none", hasAudio: false, bitDepth: 8, isProRes4444: false, nativeOptimizedKind: "none", nativeOptimizedStatus: "none" }],
    ["prores4444.mov", false, { width: 64, height: 48, hasAlpha: true, alphaMode: "unknown", isProRes4444: true, bitDepth: 12 }],
    ["vp9_alpha.webm", false, { duration: 0.5, width: 64, height: 48, hasAlpha: true, alphaMode: "unknown" }],
    ["tone.wav", false, { duration: 0.5, hasAudio: true }],
  ])("%s (alpha probe run: %s)", async (name, probeRuns, expected) => {
    const { metadata, probed } = await read(probe_report(name), `/media/${name}`);
    expect(probed).toBe(probeRuns);
    expect(metadata).toMatchObject(expected);
    expect(metadata.alphaWarning).toBeUndefined();
  });

  it("an MP4 is not taken for a MOV although ffprobe names its container mov,mp4", async () => {
    const report = probe_report("h264.mp4");
    expect(report.format?.format_name).toContain("mov");
    const { metadata, probed } = await read(report, "/media/clip.mp4");
    expect(probed).toBe(false);
    expect(metadata.alphaWarning).toBeUndefined();
  });
});

describe("metadata rules", () => {
  it("a VP9 WebM that hides its alpha is probed because of its extension", async () => {
    const { metadata, probed } = await read(video({ codec_name: "vp9", pix_fmt: "yuv420p" }, { format_name: "matroska,webm" }), "/m/a.webm", true);
    expect(probed).toBe(true);
    expect(metadata).toMatchObject({ hasAlpha: true, alphaMode: "unknown" });
  });

  it("ProRes 422 HQ without alpha explains itself, with profile and pixel format", async () => {
    const { metadata, probed } = await read(video({ codec_name: "prores", profile: "HQ", pix_fmt: "yuv422p10le" }, { format_name: "mov,mp4" }), "/m/a.mov");
    expect(probed).toBe(true);
    expect(metadata.alphaWarning).toBe("No alpha detected (HQ / yuv422p10le). ProRes 422/HQ/LT/Proxy media is opaque; use ProRes 4444 for alpha.");
    expect(metadata.bitDepth).toBe(10);
  });

  it("an opaque MOV and a 422 stream get their warnings", async () => {
    expect((await read(video({ codec_name: "h264", pix_fmt: "yuv420p" }), "/m/a.mov")).metadata.alphaWarning).toMatch(/^No alpha-capable pixel format detected in this MOV/);
    expect((await read(video({ codec_name: "h264", pix_fmt: "yuv422p" }), "/m/a.mp4")).metadata.alphaWarning).toBe(
      "No alpha detected; yuv422/ProRes 422-style video does not carry transparency.",
    );
  });

  it.each<[string, ProbeStream, Partial<MediaMetadata>]>([
    ["rotated phone video", { side_data_list: [{ rotation: -90 }] }, { width: 1080, height: 1920 }],
    ["rotate tag", { tags: { rotate: "270" } }, { width: 1080, height: 1920 }],
    ["29.97 fps", { avg_frame_rate: "30000/1001" }, { fps: 29.97 }],
    ["HAP with the Hap5 tag", { codec_name: "hap", codec_tag_string: "Hap5" }, { nativeOptimizedKind: "hap-alpha", nativeOptimizedStatus: "available", hasAlpha: true }],
    ["HAP Q", { codec_name: "hap", codec_tag_string: "HapY", profile: "Hap Q" }, { nativeOptimizedKind: "hap-q" }],
  ])("%s", async (_name, stream, expected) => {
    expect((await read(video(stream), "/m/a.mp4")).metadata).toMatchObject(expected);
  });

  it("0/0 gives no frame rate, without falling back to r_frame_rate", async () => {
    const { metadata } = await read(video({ avg_frame_rate: "0/0", r_frame_rate: "25/1" }), "/m/a.mp4");
    expect(metadata.fps).toBeUndefined();
  });
});
