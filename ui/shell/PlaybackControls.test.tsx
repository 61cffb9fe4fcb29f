import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditorEngineProvider, useEditorTransport, useTransportState } from "../engine/EditorEngineProvider";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { projectStore } from "../project/store";
import { I18nProvider } from "../i18n/I18nProvider";
import { PlaybackControls } from "./PlaybackControls";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"] });
  vi.spyOn(navigator, "language", "get").mockReturnValue("en-US");
  projectStore.loadProject(project_with([sequence_with("s", [[video_clip("c", "v", 0, 10)]])], [video_item("v")]));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Probe() {
  const transport = useEditorTransport();
  const { playbackRate } = useTransportState();
  return <output data-testid="probe">{`${playbackRate} ${transport.clock.current.isLooping}`}</output>;
}

function renderControls(hasSequence = true) {
  return render(
    <I18nProvider>
      <EditorEngineProvider store={projectStore}>
        <PlaybackControls hasSequence={hasSequence} />
        <Probe />
      </EditorEngineProvider>
    </I18nProvider>,
  );
}

describe("playback controls", () => {
  it("play, repeat, speed and move to beginning reach the transport", () => {
    renderControls();
    expect(screen.getByRole("group", { name: "Preview playback controls" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(projectStore.getState().isPlaying).toBe(true);
    act(() => void vi.advanceTimersByTime(1000));
    expect(projectStore.getState().currentTime).toBeGreaterThan(0.9);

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
    expect(projectStore.getState().currentTime).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(projectStore.getState().isPlaying).toBe(false);
  });

  it("disables the three buttons and the speed without a preview sequence", () => {
    renderControls(false);
    const controls = [...screen.getByRole("group").querySelectorAll<HTMLButtonElement | HTMLSelectElement>("button, select")];
    expect(controls.map((control) => [control.tagName, control.disabled])).toEqual([
      ["BUTTON", true], ["BUTTON", true], ["BUTTON", true], ["SELECT", true],
    ]);
  });
});
