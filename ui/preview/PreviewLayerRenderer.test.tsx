import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { evaluate_active_visual_clips, upcoming_video_clips } from "../project/active_clips";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { install_fake_media_elements, make_playable, media_state } from "../engine/fake_media_elements";
import { PreviewLayerRenderer } from "./PreviewLayerRenderer";
import { FIRST_SEEK_MS } from "./video_sync";

const project = project_with([sequence_with("s", [[video_clip("c", "m", 0, 30)]])], [video_item("m")]);
const sequence = project.sequences[0]!;

function view_at(time: number) {
  const clips = evaluate_active_visual_clips(sequence, time, project.mediaItems, project.sequences);
  return <PreviewLayerRenderer activeVisualClips={clips} sequence={sequence} isPlaying previewQuality="full" view={{ x: 0, y: 0, scale: 100 }} />;
}

let restore = () => {};
beforeEach(() => {
  restore = install_fake_media_elements();
});
afterEach(() => {
  cleanup();
  restore();
  vi.restoreAllMocks();
});

// A busy machine: each seek takes seekMs, then the element waits bufferMs
// before it plays on; in between its time stands still.
function slow_machine(video: HTMLVideoElement, seekMs: number, bufferMs: number) {
  const state = media_state(video);
  let seeks = state.seeks.length;
  let phase: "seek" | "buffer" | "play" = "play";
  let until = 0;
  return (now: number, stepMs: number) => {
    if (state.seeks.length > seeks) {
      seeks = state.seeks.length;
      [phase, until, state.seeking] = ["seek", now + seekMs, true];
    }
    if (phase === "seek" && now >= until) [phase, until, state.seeking] = ["buffer", now + bufferMs, false];
    else if (phase === "buffer" && now >= until) phase = "play";
    else if (phase === "play" && !state.paused) state.currentTime += stepMs / 1000;
  };
}

/** A video layer at 1 s whose element has loaded and been started. */
async function start_playing_video() {
  const { rerender } = render(view_at(1));
  await new Promise((resolve) => setTimeout(resolve, 5));
  const video = document.querySelector("video")!;
  make_playable(video);
  rerender(view_at(1));
  await act(() => Promise.resolve());
  return { rerender, video, state: media_state(video) };
}

describe("a playing video layer", () => {
  it("sets a drifting video back, but leaves a seek under way to end", async () => {
    const { rerender, state } = await start_playing_video();
    expect(state.paused).toBe(false);
    const seeks = state.seeks.length;

    // The element is seeking to 1 s while the clock goes on.
    state.seeking = true;
    for (const time of [1.5, 2, 2.5]) rerender(view_at(time));
    expect(state.seeks).toHaveLength(seeks);

    // Once there it is sent after the clip's time again, ahead by a first
    // guess of the seek's time (it has not seen one of its seeks end yet):
    // into the frame there (30 fps).
    state.seeking = false;
    rerender(view_at(3));
    expect(state.seeks.slice(seeks).map((time) => Math.floor(time * 30))).toEqual([Math.floor((3 + FIRST_SEEK_MS / 1000) * 30)]);
  });

  it.each([
    { name: "after a jump", seekMs: 1500, bufferMs: 500, jumpAt: null },
    { name: "after a jump, with the playhead moved again while a correction is under way", seekMs: 1200, bufferMs: 800, jumpAt: 1000 },
  ])("catches up with its clock on a machine whose seeks are slow: $name", async ({ seekMs, bufferMs, jumpAt }) => {
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const { rerender, video, state } = await start_playing_video();
    state.currentTime = 1;
    const seeks = state.seeks.length;
    const machine = slow_machine(video, seekMs, bufferMs);

    // The clock goes on from 5 s (and from 3 s after the second jump) for 12 s.
    const STEP_MS = 50;
    let clock = 5;
    for (now = 0; now <= 12000; now += STEP_MS) {
      machine(now, STEP_MS);
      rerender(view_at(clock));
      clock += STEP_MS / 1000;
      if (now === jumpAt) clock = 3;
    }
    clock -= STEP_MS / 1000;
    expect(state.seeking).toBe(false);
    expect(Math.abs(state.currentTime - clock)).toBeLessThanOrEqual(0.3);
    expect(state.seeks.length - seeks).toBeLessThanOrEqual(jumpAt === null ? 3 : 5);
  });
});

describe("a cut while playing", () => {
  const cut = project_with([sequence_with("s", [[video_clip("a", "m", 0, 2), video_clip("b", "m2", 2, 2, { sourceIn: 3 })]])], [video_item("m"), video_item("m2")]);
  const cutSequence = cut.sequences[0]!;
  const view = (time: number) => (
    <PreviewLayerRenderer
      activeVisualClips={evaluate_active_visual_clips(cutSequence, time, cut.mediaItems, cut.sequences)}
      upcomingVisualClips={upcoming_video_clips(cutSequence, time, cut.mediaItems, cut.sequences)}
      sequence={cutSequence}
      isPlaying
      previewQuality="full"
      view={{ x: 0, y: 0, scale: 100 }}
    />
  );

  it("has the next clip's video loaded and waiting at its first frame, and starts it there without a seek", async () => {
    const { rerender } = render(view(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    const videos = [...document.querySelectorAll("video")];
    expect(videos).toHaveLength(2);
    for (const video of videos) make_playable(video);
    rerender(view(1.1));
    await act(() => Promise.resolve());
    const next = videos.find((video) => video.src.includes("m2"))!;
    const state = media_state(next);
    expect(state.paused).toBe(true);
    // In its first frame, at 3 s of its source (30 fps).
    expect(Math.floor(state.currentTime * 30)).toBe(90);
    const seeks = state.seeks.length;
    rerender(view(2));
    await act(() => Promise.resolve());
    expect(state.paused).toBe(false);
    expect(state.seeks.length).toBe(seeks);
  });
});
