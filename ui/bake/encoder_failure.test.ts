import { describe, expect, it } from "vitest";
import { ffmpeg_failure_cause, is_frame_write_failure } from "./encoder_failure";

// The ends of logs ffmpeg 5.1 wrote for a streaming bake, banner cut short.
const BANNER = `ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers
  built with gcc 12 (Debian 12.2.0-14+deb12u1)
Input #0, rawvideo, from 'pipe:0':
  Duration: N/A, start: 0.000000, bitrate: 73728 kb/s
  Stream #0:0: Video: rawvideo (RGBA / 0x41424752), rgba, 320x240, 73728 kb/s, 30 tbr, 30 tbn
Stream mapping:
  Stream #0:0 -> #0:0 (rawvideo (native) -> h264 (libx264))
[libx264 @ 0x55af9a9d4b80] using cpu capabilities: MMX2 SSE2Fast SSSE3 SSE4.2 AVX FMA3 BMI2 AVX2
`;
const SUMMARY = `[libx264 @ 0x55af9a9d4b80] frame I:1     Avg QP:15.00  size: 91944
[libx264 @ 0x55af9a9d4b80] kb/s:13661.78
Conversion failed!
`;
const WRITING = `Output #0, mp4, to '/bakes/p/o/output.mp4':
  Stream #0:0: Video: h264 (avc1 / 0x31637661), yuv420p(tv, progressive), 320x240, q=2-31, 30 fps, 15360 tbn
`;

describe("ffmpeg's reason for stopping", () => {
  it.each([
    [
      "a full disk",
      `${BANNER}${WRITING}av_interleaved_write_frame(): No space left on device
    Last message repeated 8 times
[mp4 @ 0x55af9a9d3ac0] Starting second pass: moving the moov atom to the beginning of the file
Error writing trailer of /bakes/p/o/output.mp4: No space left on device
frame=   13 fps=0.0 q=-1.0 Lsize=       0kB time=00:00:00.40 bitrate=   1.0kbits/s speed=1.99x    \r
video:723kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown
Error closing file /bakes/p/o/output.mp4: No space left on device
${SUMMARY}`,
      "Error closing file /bakes/p/o/output.mp4: No space left on device",
    ],
    ["a read-only folder", `${BANNER}/bakes/p/o/output.mp4: Read-only file system\n`, "/bakes/p/o/output.mp4: Read-only file system"],
    ["a muxer's own line", `${BANNER}[out#0/mp4 @ 0x5590c0] Error writing trailer: File too large\n[out#0/mp4 @ 0x5590c0] video:723KiB audio:0KiB\n${SUMMARY}`, "Error writing trailer: File too large"],
    ["a killed ffmpeg", `${BANNER}${WRITING}ffmpeg was killed by signal 9`, "ffmpeg was killed by signal 9"],
  ])("%s", (_, log, reason) => expect(ffmpeg_failure_cause(`ffmpeg failed: ${log}`)).toBe(reason));

  it("has none in a log of reports only, or in another text", () => {
    expect(ffmpeg_failure_cause(`ffmpeg failed: ${BANNER}${SUMMARY}`)).toBeNull();
    expect(ffmpeg_failure_cause("ffmpeg failed: ")).toBeNull();
    expect(ffmpeg_failure_cause("output bake encoder is not running")).toBeNull();
  });

  it("is looked for after the frame writes of both roads only", () => {
    expect(is_frame_write_failure("failed to write output bake frame: Broken pipe (os error 32)")).toBe(true);
    expect(is_frame_write_failure("failed to write native output bake frame: Broken pipe (os error 32)")).toBe(true);
    expect(is_frame_write_failure("output bake raw frame size mismatch: expected 8, got 7")).toBe(false);
    expect(is_frame_write_failure("native bake did not render an output frame")).toBe(false);
  });
});
