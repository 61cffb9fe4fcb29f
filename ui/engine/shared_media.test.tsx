import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AudioClip, Project, Sequence } from "../project/model";
import { build_all_surface_sequence } from "../project/all_surface";
import { create_audio_layer } from "../project/factories";
import { project_with, sequence_clip, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { collect_active_audio_clips, type ActiveAudioClip } from "./active_audio_clips";
import { AUDIO_CATCH_UP_RATE, AUDIO_LEAD_MEASURE_MS, AUDIO_MAX_LEAD_S, AudioDriftCheck } from "./audio_clip_sync";
import { EditorAudioMixer } from "./EditorAudioMixer";
import { install_fake_media_elements, make_playable, media_state } from "./fake_media_elements";
import { seek_video_and_wait, wait_for_seek, wait_until_playable } from "./media_waits";
import { acquire_pooled_video, media_element_key, release_pooled_video } from "./video_pool";
import { eventually } from "../project/test_wait";

let restoreMedia: () => void;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  restoreMedia = install_fake_media_elements();
});
afterEach(() => {
  cleanup();
  restoreMedia();
  vi.useRealTimers();
});

describe("video element pool", () => {
  it("shares one muted hidden element per key and frees it one task after the last release", () => {
    const key = media_element_key("preview", "s", "stage", "c", "asset://v");
    const first = acquire_pooled_video(key, "asset://v");
    const second = acquire_pooled_video(key, "asset://other");
    expect(second.element).toBe(first.element);
    expect(acquire_pooled_video(media_element_key("output-bake:o", "s", "stage", "c", "asset://v"), "asset://v").element).not.toBe(first.element);
    const video = first.element;
    expect(video).toMatchObject({ className: "preview-texture-source", crossOrigin: "anonymous", muted: true, volume: 0, preload: "auto" });
    expect(video.getAttribute("src")).toBe("asset://v");
    expect(video.isConnected).toBe(true);

    release_pooled_video(key);
    release_pooled_video(key);
    // A view re-rendering within the task keeps the element.
    acquire_pooled_video(key, "asset://v");
    vi.advanceTimersByTime(0);
    expect(video.isConnected).toBe(true);

    release_pooled_video(key);
    expect(video.isConnected).toBe(true);
    vi.advanceTimersByTime(0);
    expect(video.isConnected).toBe(false);
    expect(video.hasAttribute("src")).toBe(false);
    expect(acquire_pooled_video(key, "asset://v").element).not.toBe(video);
    release_pooled_video(key);
  });
});

describe("media waits", () => {
  it("answers false when an element never becomes playable, true once it can play", async () => {
    const never = document.createElement("video");
    const waiting = wait_until_playable(never);
    await vi.advanceTimersByTimeAsync(1499);
    let answered: boolean | undefined;
    void waiting.then((value) => (answered = value));
    await vi.advanceTimersByTimeAsync(0);
    expect(answered).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answered).toBe(false);

    const later = document.createElement("video");
    const ready = wait_until_playable(later);
    make_playable(later);
    await expect(ready).resolves.toBe(true);
    const broken = document.createElement("video");
    const failing = wait_until_playable(broken);
    broken.dispatchEvent(new Event("error"));
    await expect(failing).resolves.toBe(false);
  });

  it("seeks only beyond a millisecond, within the media, and waits for the seek", async () => {
    const video = document.createElement("video");
    make_playable(video, 8);
    media_state(video).seeking = true;
    const seeked = seek_video_and_wait(video, 12, 20);
    expect(media_state(video).seeks).toEqual([8]);
    video.dispatchEvent(new Event("seeked"));
    await expect(seeked).resolves.toBe(true);
    await seek_video_and_wait(video, 8.0005, 20);
    expect(media_state(video).seeks).toEqual([8]);
    await seek_video_and_wait(video, 3, 20, { seek: false });
    expect(media_state(video).seeks).toEqual([8]);
    media_state(video).seeking = false;
    await expect(wait_for_seek(video)).resolves.toBe(true);
  });
});

function audio_clip(id: string, mediaItemId: string, start: number, duration: number, extra: Partial<AudioClip> = {}): AudioClip {
  return { id, type: "audio", name: id, start, duration, sourceIn: 0, selected: false, mediaItemId, volume: 1, muted: false, ...extra };
}

function with_audio_layer(sequence: Sequence, clips: AudioClip[]): Sequence {
  return { ...sequence, audioLayers: [{ ...create_audio_layer(sequence), id: `${sequence.id}-audio`, clips }] };
}

describe("collect_active_audio_clips", () => {
  const keys = (project: Project, sequence: Sequence, time: number) =>
    collect_active_audio_clips(sequence, time, project.mediaItems, project.sequences, project.surfaces).map((clip) => [clip.key, clip.clipTime]);

  it("hears nested video only with includeAudio, under the outer keys", () => {
    const inner = sequence_with("inner", [[video_clip("v", "m", 0, 10, { sourceIn: 1 })]]);
    const silent = sequence_with("outer", [[sequence_clip("n", inner, 2, 5)]]);
    const project = project_with([silent, inner], [video_item("m")], false);
    expect(keys(project, silent, 3)).toEqual([]);
    const heard = sequence_with("outer", [[sequence_clip("n", inner, 2, 5, { includeAudio: true })]]);
    expect(keys({ ...project, sequences: [heard, inner] }, heard, 3)).toEqual([["outer:n:v", 2]]);
  });

  it("orders video sounds, layer audio and audio layers, and skips silent or unplayable media", () => {
    const base = sequence_with("s", [[video_clip("v", "m", 0, 10), video_clip("quiet", "mute", 0, 10)]]);
    const withLayerAudio = { ...base, videoLayers: [{ ...base.videoLayers[0]!, audioClips: [audio_clip("la", "snd", 0, 10)] }] };
    const sequence = with_audio_layer(withLayerAudio, [audio_clip("al", "snd", 1, 10), audio_clip("gone", "nourl", 0, 10)]);
    const project = project_with([sequence], [video_item("m"), video_item("mute", { hasAudio: false }), video_item("snd", { type: "audio" }), video_item("nourl", { type: "audio", objectUrl: "" })], false);
    expect(keys(project, sequence, 1.5)).toEqual([["s:v", 1.5], ["s:la", 1.5], ["s:al", 0.5]]);
  });

  it("hears a sequence shown by two surfaces once, without the surface offset, and the all-surface timeline once", () => {
    const shown = sequence_with("shown", [[video_clip("v", "m", 0, 10)]]);
    const other = sequence_with("other", [[]]);
    const project = project_with([other, shown], [video_item("m")]);
    const all = build_all_surface_sequence(project)!;
    expect(keys(project, all, 1).map(([key]) => key)).toEqual(["all-surface-sequences:surface-shown:v"]);
    const twice = { ...project, surfaces: [...project.surfaces, { ...project.surfaces[1]!, id: "second", timelineOffset: 5 }] };
    expect(keys(twice, other, 1)).toEqual([["shown:v", 1]]);
  });

  it("on the all-surface timeline hears a surface's sequence where its clip is placed, and a sequence two surfaces place alike once", () => {
    const shown = sequence_with("shown", [[video_clip("v", "m", 0, 10), video_clip("w", "quiet", 0, 10)]]);
    const base = project_with([shown], [video_item("m"), video_item("quiet", { hasAudio: false })]);
    const late = { ...base, surfaces: [{ ...base.surfaces[0]!, timelineOffset: 5 }] };
    const all = build_all_surface_sequence(late)!;
    expect(keys(late, all, 4)).toEqual([]);
    expect(keys(late, all, 6)).toEqual([["all-surface-sequences:surface-shown:shown:v", 1]]);
    const twice = { ...base, surfaces: [...base.surfaces, { ...base.surfaces[0]!, id: "second" }] };
    expect(keys(twice, build_all_surface_sequence(twice)!, 1).map(([, time]) => time)).toEqual([1]);
  });

  it("does not follow a sequence into itself", () => {
    const loop = sequence_with("loop", [[]]);
    const self = sequence_with("loop", [[sequence_clip("n", loop, 0, 5, { includeAudio: true }), video_clip("v", "m", 0, 5)]]);
    const project = project_with([self], [video_item("m")], false);
    expect(keys(project, self, 1)).toEqual([["loop:v", 1]]);
  });
});

describe("editor audio mixer", () => {
  const sequence = with_audio_layer(sequence_with("s", [[]]), [audio_clip("a", "snd", 0, 30, { sourceIn: 2 })]);
  const project = project_with([sequence], [video_item("snd", { type: "audio", objectUrl: "blob:sound" })], false);

  function mixer(time: number, playing: boolean, rate = 1) {
    return (
      <EditorAudioMixer
        activeSequence={sequence}
        currentTime={time}
        isPlaying={playing}
        playbackRate={rate}
        mediaItems={project.mediaItems}
        sequences={project.sequences}
        surfaces={project.surfaces}
      />
    );
  }

  const audio = () => document.querySelector(".audio-mixer audio") as HTMLAudioElement;

  it("starts at the clip time and seeks to the exact clip time on every jump, also right after another", () => {
    const view = render(mixer(1, false));
    make_playable(audio());
    const state = media_state(audio());
    expect(audio().getAttribute("src")).toBe("blob:sound");
    expect(state.currentTime).toBe(3);

    view.rerender(mixer(1, true, 1.5));
    return eventually(() => expect(state.paused).toBe(false)).then(() => {
      expect(state.playbackRate).toBe(1.5);
      // A click ahead on the timeline while playing, at once after the start.
      view.rerender(mixer(6, true, 1.5));
      expect(state.seeks.at(-1)).toBe(8);
      // The page fell behind in its updates while the element played on: no seek.
      const seeks = state.seeks.length;
      state.currentTime = 8.5;
      view.rerender(mixer(6.5, true, 1.5));
      expect(state.seeks).toHaveLength(seeks);
      // Looping back to the start.
      view.rerender(mixer(0.5, true, 1.5));
      expect(state.seeks.at(-1)).toBe(2.5);
      view.rerender(mixer(0.6, false, 1.5));
      expect(state.paused).toBe(true);
      expect(state.seeks.at(-1)).toBe(2.6);
    });
  });

  it("catches a refused start, notes it once, and tries again at the next play", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    try {
      const view = render(mixer(1, false));
      make_playable(audio());
      const state = media_state(audio());
      state.playResult = () => Promise.reject(new DOMException("play() needs a user gesture", "NotAllowedError"));
      view.rerender(mixer(1, true));
      await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
      view.rerender(mixer(1.1, false));
      view.rerender(mixer(1.1, true));
      await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
      expect(state.plays).toBe(2);
      expect(state.paused).toBe(true);
      expect(warn).toHaveBeenCalledTimes(1);
      state.playResult = () => Promise.resolve();
      view.rerender(mixer(1.2, false));
      view.rerender(mixer(1.2, true));
      await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
      expect(state.plays).toBe(3);
      expect(state.paused).toBe(false);
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off("unhandledRejection", unhandled);
      warn.mockRestore();
    }
  });
});

describe("audio drift while playing", () => {
  const at = (clipTime: number) => ({ clip: { duration: 30, sourceIn: 0 }, clipTime }) as unknown as ActiveAudioClip;
  // An element that has run since a seek and is now `behind` (s) its clip time.
  function settled_at(behind: number) {
    let now = 0;
    const drift = new AudioDriftCheck(() => now);
    const element = document.createElement("audio");
    make_playable(element, 60);
    const state = media_state(element);
    state.paused = false;
    drift.noteSeek();
    state.currentTime = 10 - behind;
    now = AUDIO_LEAD_MEASURE_MS - 1;
    expect(drift.check(element, at(10), 1)).toBe(false);
    now = AUDIO_LEAD_MEASURE_MS;
    return { drift, element, state, advance: (ms: number) => (now += ms) };
  }

  // Whether the first reading asks for a seek, the head start it leaves (at
  // most one frame), and whether the element plays faster to catch up.
  it.each<[string, number, boolean, number, boolean]>([
    ["a delay within the threshold", 0.05, false, AUDIO_MAX_LEAD_S, false],
    ["a delay one frame of head start brings within it: one seek", 0.1, true, AUDIO_MAX_LEAD_S, false],
    ["a delay no seek can mend: no seek loop, a catch-up", 0.12, false, AUDIO_MAX_LEAD_S, true],
    ["a heavy start-up delay", 0.28, false, AUDIO_MAX_LEAD_S, true],
    ["ahead of the clip time", -0.2, true, 0, false],
    ["a stall at once", 1.5, true, 0, false],
  ])("%s", (_name, behind, seek, lead, faster) => {
    const { drift, element, state } = settled_at(behind);
    expect(drift.check(element, at(10), 1)).toBe(seek);
    expect(drift.seconds).toBeCloseTo(lead, 9);
    expect(state.playbackRate).toBe(faster ? AUDIO_CATCH_UP_RATE : 1);
    expect(state.seeks).toEqual([]);
  });

  it("ends a catch-up once caught up, keeps it through a rate change, and mends a later stall with a seek", () => {
    const { drift, element, state, advance } = settled_at(0.2);
    expect(drift.check(element, at(10), 1)).toBe(false);
    advance(1000);
    state.currentTime = 10.9;
    expect(drift.check(element, at(11), 1.5)).toBe(false);
    expect(state.playbackRate).toBe(1.5 * AUDIO_CATCH_UP_RATE);
    state.currentTime = 11.99;
    expect(drift.check(element, at(12), 1.5)).toBe(false);
    expect(state.playbackRate).toBe(1.5);
    state.currentTime = 12.4;
    expect(drift.check(element, at(13), 1.5)).toBe(true);
    state.seeking = true;
    expect(drift.check(element, at(13), 1.5)).toBe(false);
  });
});
