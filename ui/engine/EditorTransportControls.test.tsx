import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_project_store, type ProjectStore } from "../project/store";
import { create_initial_state } from "../project/state";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../shell/i18n/I18nProvider";
import { EditorTransportControls } from "./EditorTransportControls";
import { EditorEngineProvider, useEditorTransport, useTransportState } from "./EditorEngineProvider";
import { create_playback_clock } from "./playback_clock";
import { use_displayed_playback_time } from "./use_displayed_playback_time";

let store: ProjectStore;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  store = create_project_store(create_initial_state(project_with([sequence_with("s", [[video_clip("c", "v", 0, 10)]])], [video_item("v")])));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Probe() {
  const transport = useEditorTransport();
  const { playbackRate } = useTransportState();
  return <output data-testid="probe">{`${playbackRate} ${transport.clock.current.isLooping}`}</output>;
}

function renderControls(disabled = false) {
  // Strict mode builds the provider twice: only one transport may drive the store.
  return render(
    <StrictMode>
      <I18nProvider>
        <EditorEngineProvider store={store}>
          <EditorTransportControls store={store} disabled={disabled} />
          <Probe />
        </EditorEngineProvider>
      </I18nProvider>
    </StrictMode>,
  );
}

describe("transport controls", () => {
  it("play, repeat, speed and move to beginning reach the transport", () => {
    renderControls();
    expect(screen.getByRole("group", { name: "Preview playback controls" })).toBeTruthy();
    let writes = 0;
    store.subscribe((next, previous) => void (next.currentTime !== previous.currentTime && (writes += 1)));
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(store.getState().isPlaying).toBe(true);
    act(() => void vi.advanceTimersByTime(1000));
    expect(store.getState().currentTime).toBeGreaterThan(0.9);
    expect(writes).toBeLessThanOrEqual(30);

    const repeat = screen.getByRole("button", { name: "Toggle repeat" });
    expect(repeat.title).toBe("Repeat (R)");
    fireEvent.click(repeat);
    expect(repeat.getAttribute("aria-pressed")).toBe("true");
    expect(repeat.classList.contains("active")).toBe(true);

    const speed = screen.getByRole("combobox", { name: "Playback speed" }) as HTMLSelectElement;
    expect([...speed.options].map((option) => option.text)).toEqual(["0.25x", "0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x"]);
    fireEvent.change(speed, { target: { value: "1.5" } });
    expect(screen.getByTestId("probe").textContent).toBe("1.5 true");

    fireEvent.click(screen.getByRole("button", { name: "Move to beginning" }));
    expect(store.getState().currentTime).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(store.getState().isPlaying).toBe(false);
  });

  it("disables every control without a preview sequence", () => {
    renderControls(true);
    const group = screen.getByRole("group");
    for (const control of group.querySelectorAll("button, select")) expect((control as HTMLButtonElement).disabled).toBe(true);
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
});
