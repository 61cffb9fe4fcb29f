import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { project_with, sequence_clip, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../i18n/I18nProvider";
import { TimelinePanel, type TimelineCallbacks, type TimelinePanelProps } from "./TimelinePanel";

afterEach(cleanup);

function panel(patch: Partial<TimelinePanelProps> = {}) {
  const project = project_with([sequence_with("s", [[video_clip("a", "m", 2, 4)]], { inPoint: 1, outPoint: 30 })], [video_item("m")]);
  const callbacks = new Proxy({}, { get: (target: Record<string, unknown>, key: string) => (target[key] ??= vi.fn()) }) as unknown as TimelineCallbacks;
  const props: TimelinePanelProps = {
    sequence: project.sequences[0]!, allSurface: false, playhead: 3, mediaItems: project.mediaItems, cacheRanges: [], nativeEngineOn: true,
    pixelsPerSecond: 12, setPixelsPerSecond: vi.fn(), snapEnabled: true, setSnapEnabled: vi.fn(), selectedType: "visualClip", selectedId: "a",
    selectedLayerIds: [], readOnly: false, canEditRange: true, createSurfaceFromMediaDrop: false, noSurfaceSelected: false, showAddRow: true,
    canDelete: true, callbacks, ...patch,
  };
  const view = render(<I18nProvider><TimelinePanel {...props} /></I18nProvider>);
  return { ...view, callbacks, props };
}

describe("timeline panel", () => {
  it("draws the engine's decoded ranges on the ruler only while the engine is on", () => {
    const cacheRanges = [
      { clipId: "ready", startMs: -500, endMs: 2000, status: "ready" as const },
      { clipId: "a", startMs: 3000, endMs: 4500, status: "prefetching" as const },
      { clipId: "a", startMs: 5000, endMs: 5000, status: "ready" as const },
    ];
    const { container, rerender, props } = panel({ cacheRanges });
    const bars = [...container.querySelectorAll<HTMLElement>(".timeline-cache-range")];
    expect(bars.map((bar) => [bar.className, bar.title, bar.style.left, bar.style.width])).toEqual([
      ["timeline-cache-range ready", "Cached", "140px", "30px"],
      ["timeline-cache-range pending", "Caching", "176px", "18px"],
    ]);
    rerender(<I18nProvider><TimelinePanel {...props} nativeEngineOn={false} /></I18nProvider>);
    expect(container.querySelectorAll(".timeline-cache-range")).toHaveLength(0);
  });

  it("offers the marker and clip menus and runs their store actions", () => {
    const { container, callbacks } = panel();
    fireEvent.contextMenu(container.querySelector(".timeline-marker.in")!);
    fireEvent.click(screen.getByRole("menuitem", { name: "Move to 3s" }));
    expect(callbacks.setInPoint).toHaveBeenCalledWith(3);
    fireEvent.contextMenu(container.querySelector('.timeline-clip[data-clip-id="a"]')!);
    expect(callbacks.selectVideoClip).toHaveBeenCalledWith("a");
    fireEvent.click(screen.getByRole("menuitem", { name: "Ripple Delete Clip (Del)" }));
    expect(callbacks.deleteSelection).toHaveBeenCalledWith({ ripple: true });
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("on the all-surface timeline offers no delete for a surface's sequence clip and selects a clip only with the chosen entry", () => {
    const inner = sequence_with("inner", [[video_clip("b", "m", 0, 2)]]);
    const all = sequence_with("all-surface-sequences", [[sequence_clip("wall:inner", inner, 0, 2)], [video_clip("door:c", "m", 0, 4)]]);
    const { container, callbacks } = panel({ sequence: all, allSurface: true, selectedType: "project", selectedId: "p" });
    fireEvent.contextMenu(container.querySelector('.timeline-clip[data-clip-id="wall:inner"]')!);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(container.querySelector('.timeline-clip[data-clip-id="door:c"]')!);
    expect(callbacks.selectVideoClip).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete Clip, Keep Gap (Backspace)" }));
    expect(callbacks.selectVideoClip).toHaveBeenCalledWith("door:c");
    expect(callbacks.deleteSelection).toHaveBeenCalledWith(undefined);
  });

  it("leaves Space on a focused clip or label to the play key and selects with Enter", () => {
    const { container, callbacks } = panel({ selectedType: "project", selectedId: "p" });
    const clip = container.querySelector('.timeline-clip[data-clip-id="a"]')!;
    const label = container.querySelector(".timeline-layer-label")!;
    for (const target of [clip, label]) expect(fireEvent.keyDown(target, { key: " ", code: "Space" })).toBe(true);
    expect(callbacks.selectVideoClip).not.toHaveBeenCalled();
    expect(callbacks.selectVideoLayer).not.toHaveBeenCalled();
    fireEvent.keyDown(clip, { key: "Enter" });
    fireEvent.keyDown(label, { key: "Enter" });
    expect(callbacks.selectVideoClip).toHaveBeenCalledWith("a");
    expect(callbacks.selectVideoLayer).toHaveBeenCalled();
  });

  it("names its add button in the user's language", () => {
    localStorage.setItem("qiro.locale", "ko");
    localStorage.setItem("qiro.locale.preference", "1");
    try {
      const { rerender, props } = panel({ allSurface: true });
      expect(screen.getByRole("button", { name: "+ 서피스" })).toBeTruthy();
      rerender(<I18nProvider><TimelinePanel {...props} allSurface={false} /></I18nProvider>);
      expect(screen.getByRole("button", { name: "+ 레이어" })).toBeTruthy();
    } finally {
      localStorage.clear();
    }
  });

  it("disables the clip tools when read-only and keeps the menu closed without range editing", () => {
    const { container } = panel({ readOnly: true, canEditRange: false });
    expect(screen.getByRole("button", { name: "Trim selected clip start (Q)" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Delete selection" })).toHaveProperty("disabled", true);
    fireEvent.contextMenu(container.querySelector(".timeline-scroll")!);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
