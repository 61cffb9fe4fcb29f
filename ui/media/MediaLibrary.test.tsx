import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { projectStore } from "../project/store";
import { project_with, sequence_with, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../i18n/I18nProvider";
import { translator } from "../i18n/translate";
import { duration_pill_text, group_media_library_sections } from "./library";
import { MediaLibrary } from "./MediaLibrary";
import { report_import_refusals, reset_media_jobs_for_tests } from "./media_jobs";
import { reset_thumbnail_queue_for_tests } from "./thumbnail_queue";

beforeEach(() => {
  reset_media_jobs_for_tests();
  reset_thumbnail_queue_for_tests(() => new Promise(() => {}));
  localStorage.setItem("qiro.locale", "en");
});

afterEach(() => {
  document.body.innerHTML = "";
});

describe("library pieces", () => {
  it("orders the sections Sequence, then folders by locale, then Media", () => {
    const items = [video_item("x", { folder: "B" }), video_item("y", { folder: "a" }), video_item("z"), ...project_with([sequence_with("s", [[]])]).mediaItems];
    expect(group_media_library_sections(items, translator("en")).map((section) => section.title)).toEqual(["Sequence", "a", "B", "Media"]);
  });

  it("names the preset folders in the user's language", () => {
    const items = ["Audio", "Images", "Video"].map((folder) => video_item(folder, { folder }));
    expect(group_media_library_sections(items, translator("en")).map((section) => section.title)).toEqual(["Audio", "Images", "Video"]);
    expect(group_media_library_sections(items, translator("ko")).map((section) => section.title)).toEqual(["오디오", "이미지", "비디오"]);
  });

  it.each([
    [3725, "1:02:05"],
    [59.9, "0:59"],
    [-3, "0:00"],
    [undefined, "--"],
  ])("duration %s reads %s", (duration, text) => {
    expect(duration_pill_text(duration)).toBe(text);
  });
});

describe("MediaLibrary", () => {
  it("shows the cards, selects with the keyboard, and lists each refused file with its native text", () => {
    projectStore.loadProject(project_with([], [video_item("v", { proxyStatus: "failed" })]));
    render(
      <I18nProvider>
        <MediaLibrary />
      </I18nProvider>,
    );
    const card = screen.getByRole("button", { name: "v.mp4" });
    expect(card.title).toBe("v.mp4\nVideo · 20s · 1920x1080\nProxy failed");
    fireEvent.keyDown(card, { key: "Enter" });
    expect(projectStore.getState().selectedMediaItemIds).toEqual(["v"]);
    act(() =>
      report_import_refusals([
        { name: "not_media.mp4", path: "/m/not_media.mp4", error: "ffprobe failed: not_media.mp4: Invalid data found when processing input" },
        { name: "clip.webm", path: "clip.webm" },
      ]),
    );
    const alerts = screen.getAllByRole("alert");
    // The tool's text is there, folded away under "Details".
    expect(alerts[0]!.querySelector("details")?.open).toBe(false);
    expect(alerts.map((alert) => alert.textContent)).toEqual([
      "Could not import not_media.mp4×This file is not a video QIRO can read.Detailsffprobe failed: not_media.mp4: Invalid data found when processing input",
      "Could not import clip.webm×This file is not a video QIRO can read.",
    ]);
    fireEvent.click(within(alerts[0]!).getByRole("button", { name: "Dismiss" }));
    expect(screen.getAllByRole("alert")).toHaveLength(1);
  });
});
