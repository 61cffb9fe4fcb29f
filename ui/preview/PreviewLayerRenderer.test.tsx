import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { evaluate_active_visual_clips } from "../project/active_clips";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { install_fake_media_elements, make_playable, media_state } from "../engine/fake_media_elements";
import { PreviewLayerRenderer } from "./PreviewLayerRenderer";

const project = project_with([sequence_with("s", [[video_clip("c", "m", 0, 10)]])], [video_item("m")]);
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
});

describe("a playing video layer", () => {
  it("sets a drifting video back, but leaves a seek under way to end", async () => {
    const { rerender } = render(view_at(1));
    await new Promise((resolve) => setTimeout(resolve, 5));
    const video = document.querySelector("video")!;
    make_playable(video);
    rerender(view_at(1));
    await act(() => Promise.resolve());
    const state = media_state(video);
    expect(state.paused).toBe(false);
    const seeks = state.seeks.length;

    // The element is seeking to 1 s while the clock goes on.
    state.seeking = true;
    for (const time of [1.5, 2, 2.5]) rerender(view_at(time));
    expect(state.seeks).toHaveLength(seeks);

    // Once there it is set to the clip's time again.
    state.seeking = false;
    rerender(view_at(3));
    expect(state.seeks.slice(seeks)).toEqual([3]);
  });
});
