import { describe, expect, it } from "vitest";
import { upload_decision, type LayerSource, type LayerTexture } from "./layer_textures";

function video(fields: Partial<HTMLVideoElement> = {}): LayerSource {
  return { tagName: "VIDEO", readyState: 4, videoWidth: 64, videoHeight: 36, error: null, seeking: false, paused: true, currentTime: 1, ...fields } as unknown as LayerSource;
}

function texture(fields: Partial<LayerTexture> = {}): LayerTexture {
  return {
    texture: {} as WebGLTexture,
    hasFrame: true,
    lastError: null,
    lastUploadedWidth: 64,
    lastUploadedHeight: 36,
    lastUploadedTime: 1,
    lastUploadedPresentedFrames: 3,
    lastUploadedVideoFrameBucket: 30,
    usedAt: 0,
    ...fields,
  };
}

const image = (complete = true) => ({ tagName: "IMG", complete, naturalWidth: complete ? 8 : 0, naturalHeight: 8 }) as unknown as LayerSource;
const canvas = { tagName: "CANVAS", width: 8, height: 8 } as unknown as LayerSource;
const paused = { bake: false, playing: false, presentedFrames: 3 };
const playing = { bake: false, playing: true, presentedFrames: 3 };

describe("upload_decision", () => {
  it.each([
    ["a video still loading", video({ readyState: 1 }), texture(), paused, "source-not-ready"],
    ["a playing video that has only its current frame", video({ readyState: 2, paused: false, currentTime: 1.5 }), texture(), playing, true],
    ["a video that failed", video({ error: {} as MediaError }), texture(), paused, "source-not-ready"],
    ["an unloaded image", image(false), undefined, paused, "source-not-ready"],
    ["a first frame", video(), undefined, paused, true],
    ["a new video size", video({ videoWidth: 128 }), texture(), paused, true],
    ["a text canvas, every frame", canvas, texture({ lastUploadedWidth: 8, lastUploadedHeight: 8 }), paused, true],
    ["an image already up", image(), texture({ lastUploadedWidth: 8, lastUploadedHeight: 8 }), paused, "image-frame-already-uploaded"],
    ["a seeking video", video({ seeking: true, currentTime: 2 }), texture(), paused, "video-seeking"],
    ["any video in a bake", video(), texture(), { ...paused, bake: true }, true],
    ["a paused video at the same time", video(), texture(), paused, "same-video-time"],
    ["a paused video moved", video({ currentTime: 1.01 }), texture(), paused, true],
    ["a paused video that presented its frame late", video(), texture(), { ...paused, presentedFrames: 4 }, true],
    ["a playing video, no new frame", video({ paused: false }), texture(), playing, "no-new-presented-frame"],
    ["a playing video, a new frame", video({ paused: false }), texture(), { ...playing, presentedFrames: 4 }, true],
    ["a playing video without frame callbacks, same bucket", video({ paused: false, currentTime: 1.0005 }), texture(), { ...playing, presentedFrames: null }, "no-new-video-time-bucket"],
  ] as const)("%s", (_name, source, entry, context, wanted) => {
    const decision = upload_decision(source, entry, context);
    expect(decision.upload ? true : decision.reason).toBe(wanted);
  });
});
