import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { evaluate_active_visual_clips } from "../project/active_clips";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { install_fake_media_elements, make_playable, media_state } from "../engine/fake_media_elements";
import { create_preview_renderer } from "./preview_renderer";

// A WebGL context that does nothing but say yes, and records what each
// texture upload was given.
function fake_gl(uploads: unknown[]): WebGLRenderingContext {
  const known: Record<string, unknown> = {
    NO_ERROR: 0,
    getError: () => 0,
    isContextLost: () => false,
    getContextAttributes: () => ({ depth: false }),
    getShaderParameter: () => true,
    getProgramParameter: () => true,
    getExtension: () => null,
    texImage2D: (...args: unknown[]) => uploads.push(args.at(-1)),
  };
  let made = 0;
  return new Proxy(known, {
    get: (target, name) => (typeof name !== "string" ? undefined : name in target ? target[name] : /^[A-Z0-9_]+$/.test(name) ? name.length : () => ({ made: (made += 1) })),
  }) as unknown as WebGLRenderingContext;
}

const project = project_with([sequence_with("s", [[video_clip("c", "m", 0, 30)]])], [video_item("m")]);
const sequence = project.sequences[0]!;

let restore = () => {};
let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  restore = install_fake_media_elements();
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", () => {});
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the renderer's video uploads", () => {
  it("uploads a playing video's frame from the element when it draws, not a copy taken when the frame was presented", async () => {
    const video = document.createElement("video");
    make_playable(video);
    Object.defineProperties(video, { videoWidth: { value: 640 }, videoHeight: { value: 360 } });
    media_state(video).paused = false;
    // The element tells of each presented frame; a copy of one is cheap to ask for.
    let presented: ((now: number, metadata: { presentedFrames: number }) => void) | null = null;
    Object.assign(video, { requestVideoFrameCallback: (callback: typeof presented) => ((presented = callback), 1), cancelVideoFrameCallback: () => {} });
    vi.stubGlobal("createImageBitmap", () => Promise.resolve({ copy: true, close() {} }));
    const uploads: unknown[] = [];
    const canvas = document.createElement("canvas");
    vi.spyOn(canvas, "getContext").mockReturnValue(fake_gl(uploads) as unknown as RenderingContext);
    const clips = evaluate_active_visual_clips(sequence, 1, project.mediaItems, project.sequences);
    const renderer = create_preview_renderer(canvas, {
      layers: () => clips.map((active) => ({ activeVisualClip: active, source: video })),
      isPlaying: () => true,
      sequence: () => sequence,
      view: () => ({ x: 0, y: 0, scale: 100 }),
    });
    expect(renderer).not.toBeNull();
    let now = 0;
    const draw = () => {
      now += 1000 / 30;
      const next = frames.splice(0);
      for (const frame of next) frame(now);
    };
    draw();
    for (let frame = 1; frame <= 3; frame += 1) {
      presented!(now, { presentedFrames: frame });
      media_state(video).currentTime += 1 / 30;
      await Promise.resolve();
      await Promise.resolve();
      draw();
    }
    const videoUploads = uploads.filter((source) => source === video || (typeof source === "object" && source !== null && "copy" in source));
    expect(videoUploads.length).toBeGreaterThanOrEqual(3);
    expect(videoUploads.every((source) => source === video)).toBe(true);
    renderer!.destroy();
  });
});

describe("a bake's video uploads", () => {
  // Each upload's middle row reads back as the next picture in `rows`: true
  // for a transparent one, false for one with its picture.
  const bake_run = (hasAlpha: boolean, rows: boolean[]) => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const uploads: unknown[] = [];
    const gl = fake_gl(uploads) as unknown as Record<string, unknown>;
    Object.assign(gl, {
      FRAMEBUFFER_COMPLETE: 1,
      checkFramebufferStatus: () => 1,
      getParameter: () => null,
      readPixels: (_x: number, _y: number, _w: number, _h: number, _f: number, _t: number, row: Uint8Array) => row.fill(rows.shift() ? 0 : 255),
    });
    const video = document.createElement("video");
    make_playable(video);
    Object.defineProperties(video, { videoWidth: { value: 64 }, videoHeight: { value: 36 } });
    const canvas = document.createElement("canvas");
    vi.spyOn(canvas, "getContext").mockReturnValue(gl as unknown as RenderingContext);
    const items = [video_item("m", { hasAlpha })];
    const clips = evaluate_active_visual_clips(sequence, 1, items, project.sequences);
    const delivered: number[] = [];
    const renderer = create_preview_renderer(canvas, {
      layers: () => clips.map((active) => ({ activeVisualClip: active, source: video })),
      isPlaying: () => false,
      isBake: () => true,
      bakeFrameReady: () => true,
      frameRenderedCallback: () => () => delivered.push(uploads.filter((source) => source === video).length),
      sequence: () => sequence,
      view: () => ({ x: 0, y: 0, scale: 100 }),
    });
    for (let frame = 1; frame <= 3 && delivered.length === 0; frame += 1) for (const next of frames.splice(0)) next(frame * 33);
    renderer!.destroy();
    return delivered;
  };

  it.each([
    { media: "an opaque video's transparent upload is taken again before the frame goes out", hasAlpha: false, rows: [true, false], deliveredAfterUploads: 2 },
    { media: "an opaque video's upload with its picture goes out at once", hasAlpha: false, rows: [false], deliveredAfterUploads: 1 },
    { media: "an alpha video's transparent picture is its own and goes out", hasAlpha: true, rows: [true], deliveredAfterUploads: 1 },
  ])("$media", ({ hasAlpha, rows, deliveredAfterUploads }) => {
    expect(bake_run(hasAlpha, rows)[0]).toBe(deliveredAfterUploads);
  });
});
