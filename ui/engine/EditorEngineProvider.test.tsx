import { act, cleanup, render, renderHook } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_project_store, type ProjectStore } from "../project/store";
import { create_initial_state } from "../project/state";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { EditorEngineProvider, useEditorTransport } from "./EditorEngineProvider";
import type { EditorTransport } from "./editor_transport";
import { create_playback_clock } from "./playback_clock";
import { use_displayed_playback_time } from "./use_displayed_playback_time";

let store: ProjectStore;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  store = create_project_store(create_initial_state(project_with([sequence_with("s", [[video_clip("c", "v", 0, 10)]])], [video_item("v")])));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("editor engine provider", () => {
  it("drives the store from one transport under strict mode's double effects, and stops on unmount", () => {
    let transport: EditorTransport | null = null;
    function Probe() {
      transport = useEditorTransport();
      return null;
    }
    // Strict mode builds the provider twice: only one transport may drive the store.
    const view = render(
      <StrictMode>
        <EditorEngineProvider store={store}>
          <Probe />
        </EditorEngineProvider>
      </StrictMode>,
    );
    let writes = 0;
    store.subscribe((next, previous) => void (next.currentTime !== previous.currentTime && (writes += 1)));
    act(() => transport!.togglePlayback());
    act(() => void vi.advanceTimersByTime(1000));
    expect(store.getState().currentTime).toBeGreaterThan(0.9);
    expect(writes).toBeLessThanOrEqual(30);
    view.unmount();
    const stopped = store.getState().currentTime;
    vi.advanceTimersByTime(1000);
    expect(store.getState().currentTime).toBe(stopped);
  });
});

describe("use_displayed_playback_time", () => {
  it.each([
    [24, 24],
    [0, 30],
  ])("a %s fps view reads the clock at most %s times a second", (fps, limit) => {
    const holder = { current: create_playback_clock(0, true, performance.now()) };
    const shown: number[] = [];
    const { result } = renderHook(() => {
      const time = use_displayed_playback_time(0, true, holder, 100, fps);
      shown.push(time);
      return time;
    });
    // In small steps, so that every answered time renders on its own.
    for (let step = 0; step < 250; step += 1) act(() => void vi.advanceTimersByTime(4));
    expect(result.current).toBeGreaterThan(0.9);
    expect(new Set(shown).size).toBeLessThanOrEqual(limit + 1);
    expect(new Set(shown).size).toBeGreaterThan(limit / 2);
  });

  it("shows the clock's time at every render, also between its frame reads", () => {
    const holder = { current: create_playback_clock(0, true, performance.now()) };
    const { result, rerender } = renderHook(() => use_displayed_playback_time(0, true, holder, 100, 30));
    act(() => void vi.advanceTimersByTime(100));
    // A clock from the editor (a jump) and a render before the next frame reads it.
    holder.current = create_playback_clock(5, true, performance.now());
    rerender();
    expect(result.current).toBeCloseTo(5, 3);
  });

  it("answers the given time while paused and the clock's time once it stops", () => {
    const holder = { current: create_playback_clock(0, true, performance.now()) };
    const { result, rerender } = renderHook(({ playing }) => use_displayed_playback_time(3, playing, holder, 100, 30), { initialProps: { playing: false } });
    expect(result.current).toBe(3);
    rerender({ playing: true });
    act(() => void vi.advanceTimersByTime(500));
    holder.current = create_playback_clock(7.25, false);
    act(() => void vi.advanceTimersByTime(100));
    expect(result.current).toBe(7.25);
  });

  it("shows the playhead on the first render after play, not where the last playback ended", () => {
    const holder = { current: create_playback_clock(0, true, performance.now()) };
    const shown: number[] = [];
    const { rerender } = renderHook(({ time, playing }) => {
      const value = use_displayed_playback_time(time, playing, holder, 100, 30);
      shown.push(value);
      return value;
    }, { initialProps: { time: 0, playing: true } });
    act(() => void vi.advanceTimersByTime(1000));
    // Paused near 1 s, then moved to 40 s and played from there.
    holder.current = create_playback_clock(40, false);
    rerender({ time: 40, playing: false });
    holder.current = create_playback_clock(40, true, performance.now());
    shown.length = 0;
    rerender({ time: 40, playing: true });
    expect(shown[0]).toBe(40);
  });
});
