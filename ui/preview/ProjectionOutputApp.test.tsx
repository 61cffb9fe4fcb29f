import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import type { ProjectionOutputViewProps } from "./ProjectionOutputView";
import { create_revision_counter, publish_full_snapshot, PROJECTION_CHANNEL } from "./projection_protocol";
import { eventually } from "../project/test_wait";

// The view itself needs WebGL; this one shows the time it would draw, read
// from the clock holder the page hands it exactly as the real view reads it.
vi.mock("./ProjectionOutputView", async () => {
  const { use_displayed_playback_time } = await import("../engine/use_displayed_playback_time");
  return {
    ProjectionOutputView: (props: ProjectionOutputViewProps) => {
      const time = use_displayed_playback_time(props.currentTime, props.isPlaying, props.playbackClockRef, 10, 30);
      return <output>{time.toFixed(2)}</output>;
    },
  };
});
const { ProjectionOutputApp } = await import("./ProjectionOutputApp");

const project = project_with([sequence_with("s", [[video_clip("c", "m", 0, 10)]])], [video_item("m")]);

const delivered = () => new Promise((resolve) => setTimeout(resolve, 50));
const shown = (container: HTMLElement) => Number(container.querySelector("output")?.textContent);

let editor: BroadcastChannel;
let revision: number;
beforeEach(() => {
  localStorage.clear();
  revision = 0;
  editor = new BroadcastChannel(PROJECTION_CHANNEL);
  // Frames and the page's clock are fake; timers and the channel are real.
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});
afterEach(() => {
  cleanup();
  editor.close();
  vi.useRealTimers();
});

// The page plays from 5 s; 2 s later the editor's clock says `time`.
async function playing_page_then_clock(time: number, looping: boolean) {
  const counter = create_revision_counter(undefined, () => 0);
  publish_full_snapshot(counter, project, 5, true, looping, "full");
  revision = counter.next();
  const { container } = render(<ProjectionOutputApp />);
  await eventually(() => expect(container.querySelector("output")).not.toBeNull());
  await act(() => vi.advanceTimersByTimeAsync(2000));
  expect(shown(container)).toBeCloseTo(7, 0);
  editor.postMessage({ type: "runtime-clock", currentTime: time, isLooping: looping, isPlaying: true, playbackRate: 1, revision: revision + 1 });
  await act(delivered);
  await act(() => vi.advanceTimersByTimeAsync(100));
  return shown(container);
}

describe("the output page follows the editor's clock while playing", () => {
  it.each([
    ["Move to beginning", 0, false],
    ["a jump back", 3, false],
    // The editor loops over 0 to 7 s; the window alone would play on to 10 s.
    ["a loop wrap whose range ends before the window's duration", 0, true],
    ["the once-a-second drift correction", 6.6, true],
  ])("%s", async (_name, time, looping) => {
    expect(await playing_page_then_clock(time, looping)).toBeCloseTo(time + 0.1, 1);
  });
});
