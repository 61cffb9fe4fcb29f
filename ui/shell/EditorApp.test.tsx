import { act, fireEvent, render } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { create_default_project } from "../project/factories";
import { projectStore } from "../project/store";
import { EditorApp } from "./EditorApp";
import { I18nProvider } from "../i18n/I18nProvider";
import { SPLASH_REMOVAL_DELAY_MS } from "../host/splash";

// One editor for the file, as the page has one: its start-up runs once.
beforeAll(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(navigator, "language", "get").mockReturnValue("en-US");
  render(
    <I18nProvider>
      <EditorApp />
    </I18nProvider>,
  );
  await act(async () => {});
});
afterAll(async () => {
  vi.restoreAllMocks();
  await new Promise((resolve) => setTimeout(resolve, SPLASH_REMOVAL_DELAY_MS + 20));
});
beforeEach(() => {
  act(() => projectStore.loadProject(create_default_project()));
  fireEvent.keyDown(window, { key: "Escape", code: "Escape" });
});

// Plain selector lookups: role queries walk the whole page for every call,
// which a loaded machine makes slow.
const menus = () => [...document.querySelectorAll('[role="menu"]')].map((menu) => menu.getAttribute("aria-label"));
function button(name: string): HTMLElement {
  const found = [...document.querySelectorAll<HTMLElement>("button, [role=menuitem]")].find(
    (candidate) => (candidate.getAttribute("aria-label") ?? (candidate.querySelector(".menu-item-label") ?? candidate).textContent?.trim()) === name,
  );
  if (!found) throw new Error(`no button ${name}`);
  return found;
}
const title = button;
const dialog_named = (name: string) =>
  [...document.querySelectorAll('[role="dialog"]')].find(
    (dialog) => (dialog.getAttribute("aria-label") ?? document.getElementById(dialog.getAttribute("aria-labelledby") ?? "")?.textContent) === name,
  );

describe("menus", () => {
  it("a title opens its menu, a second click closes it, another title replaces it", () => {
    fireEvent.pointerDown(title("File"));
    fireEvent.click(title("File"));
    expect(menus()).toEqual(["File"]);
    expect(title("File").classList.contains("active")).toBe(true);
    fireEvent.pointerDown(title("Edit"));
    fireEvent.click(title("Edit"));
    expect(menus()).toEqual(["Edit"]);
    fireEvent.pointerDown(title("Edit"));
    fireEvent.click(title("Edit"));
    expect(menus()).toEqual([]);
  });

  it("Escape closes every open popup at once; a press outside, a scroll or a resize closes them", () => {
    const open = () => {
      fireEvent.click(title("File"));
      fireEvent.click(button("Add sequence, particle, or media"));
      expect(menus()).toEqual(["File", "Add sequence, particle, or media"]);
    };
    open();
    fireEvent.keyDown(window, { key: "Escape", code: "Escape" });
    expect(menus()).toEqual([]);
    for (const close of [
      () => fireEvent.pointerDown(document.querySelector("main")!),
      () => fireEvent.scroll(document.querySelector("main")!),
      () => fireEvent(window, new Event("resize")),
    ]) {
      open();
      close();
      expect(menus()).toEqual([]);
    }
  });

  it("choosing an item closes the menu before its action: Edit > Toggle Snapping flips the tick", () => {
    fireEvent.click(title("Edit"));
    fireEvent.click(button("Toggle Snapping"));
    expect(menus()).toEqual([]);
    fireEvent.click(title("Edit"));
    expect(button("Toggle Snapping").querySelector("kbd")?.textContent).toBe("");
  });
});

describe("keys", () => {
  it("R toggles repeat with the default prevented, also with Ctrl; keys in a text field are left alone", () => {
    const repeat = button("Toggle repeat");
    const pressed = () => repeat.getAttribute("aria-pressed");
    expect(pressed()).toBe("false");
    expect(fireEvent.keyDown(window, { key: "r", code: "KeyR", ctrlKey: true })).toBe(false);
    expect(pressed()).toBe("true");
    fireEvent.click(document.querySelector('[data-tab="text"]')!);
    const search = document.querySelector(".font-search-input")!;
    expect(fireEvent.keyDown(search, { key: "r", code: "KeyR" })).toBe(true);
    expect(pressed()).toBe("true");
    fireEvent.keyDown(window, { key: "r", code: "KeyR" });
    expect(pressed()).toBe("false");
  });

  it("Space in a focused drop-down toggles playback and takes the focus from the list", () => {
    const speed = document.querySelector<HTMLSelectElement>(".preview-speed-select")!;
    speed.focus();
    expect(fireEvent.keyDown(speed, { key: " ", code: "Space" })).toBe(false);
    expect(projectStore.getState().isPlaying).toBe(true);
    expect(document.activeElement).not.toBe(speed);
    fireEvent.keyDown(window, { key: " ", code: "Space" });
    expect(projectStore.getState().isPlaying).toBe(false);
  });

  it("every video in the preview panel plays at the chosen speed, also one added later", async () => {
    const speed = document.querySelector<HTMLSelectElement>(".preview-speed-select")!;
    fireEvent.change(speed, { target: { value: "2" } });
    const video = document.createElement("video");
    document.querySelector(".preview-panel")!.append(video);
    await act(async () => {});
    expect(video.playbackRate).toBe(2);
    fireEvent.change(speed, { target: { value: "1" } });
    expect(video.playbackRate).toBe(1);
    video.remove();
  });

  it("a modal dialog keeps the keys: Delete does not remove the selection behind it", () => {
    const surface = projectStore.getState().project.surfaces[0]!;
    act(() => projectStore.select({ type: "projectionTarget", id: surface.id }));
    fireEvent.click(title("Edit"));
    fireEvent.click(button("Settings..."));
    fireEvent.keyDown(document.querySelector(".settings-dialog")!, { key: "Delete", code: "Delete" });
    expect(projectStore.getState().project.surfaces).toHaveLength(1);
    fireEvent.click(button("Cancel"));
    fireEvent.keyDown(window, { key: "Delete", code: "Delete" });
    expect(projectStore.getState().project.surfaces).toHaveLength(0);
  });

  it.each([
    ["Help", "About", "About", false],
    ["File", "New Project", "Create a new project", false],
    ["Edit", "Settings...", "Settings", true],
  ])("Escape after %s > %s: dialog %j stays open: %s", (menu, item, dialog, stays) => {
    fireEvent.click(title(menu));
    fireEvent.click(button(item));
    fireEvent.keyDown(window, { key: "Escape", code: "Escape" });
    expect(dialog_named(dialog) !== undefined).toBe(stays);
    if (stays) fireEvent.click(button("Cancel"));
  });
});
