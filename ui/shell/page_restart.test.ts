import { beforeEach, describe, expect, it, vi } from "vitest";
import { create_frame_store, create_initial_frame_state } from "./frame_store";
import { translator } from "../i18n/translate";
import { keep_open_project_path, page_was_restarted, read_open_project_path, reopen_after_restart } from "./page_restart";

beforeEach(() => localStorage.clear());

describe("the open project's path", () => {
  it("follows the frame, and a fresh page forgets the last run's", () => {
    localStorage.setItem("qiro.openProjectPath", JSON.stringify("/shows/last run.qiro"));
    const frame = create_frame_store(create_initial_frame_state(true));
    const stop = keep_open_project_path(frame, false);
    expect(read_open_project_path()).toBeNull();
    frame.setCurrentProjectPath("/shows/hall.qiro");
    expect(read_open_project_path()).toBe("/shows/hall.qiro");
    stop();
    frame.setCurrentProjectPath("/shows/other.qiro");
    expect(read_open_project_path()).toBe("/shows/hall.qiro");
  });

  it("a restarted page keeps the stored path until it opens a project", () => {
    localStorage.setItem("qiro.openProjectPath", JSON.stringify("/shows/hall.qiro"));
    const frame = create_frame_store(create_initial_frame_state(true));
    keep_open_project_path(frame, true);
    expect(read_open_project_path()).toBe("/shows/hall.qiro");
    frame.setCurrentProjectPath("/shows/other.qiro");
    expect(read_open_project_path()).toBe("/shows/other.qiro");
  });

  it.each([
    ["", false],
    ["?restarted=1", true],
    ["?window=projection-output&displayId=0%3A0%3A1920x1080&restarted=1", true],
    ["?restarted=0", false],
  ])("%j is a restarted page: %s", (search, restarted) => expect(page_was_restarted(search)).toBe(restarted));
});

describe("a restarted editor", () => {
  const run = async (stored: string | null, open: (path: string) => Promise<void>) => {
    if (stored !== null) localStorage.setItem("qiro.openProjectPath", JSON.stringify(stored));
    const alerts: string[] = [];
    const files = { open_project_path: vi.fn(open) };
    await reopen_after_restart({ files, t: () => translator("en"), alert: (text) => alerts.push(text) })();
    return { alerts, files };
  };

  it("opens the last saved project again and says that later changes are lost", async () => {
    const { alerts, files } = await run("/shows/hall.qiro", async () => {});
    expect(files.open_project_path).toHaveBeenCalledWith("/shows/hall.qiro");
    expect(alerts).toEqual([
      "The editor stopped unexpectedly and was restarted. The last saved version of /shows/hall.qiro has been opened again; changes made after that save are lost.",
    ]);
  });

  it("without a saved project says the changes are lost", async () => {
    const { alerts, files } = await run(null, async () => {});
    expect(files.open_project_path).not.toHaveBeenCalled();
    expect(alerts).toEqual(["The editor stopped unexpectedly and was restarted. The project had not been saved, so its changes are lost."]);
  });

  it("names the reason when the saved project cannot be opened, and forgets it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { alerts } = await run("/shows/gone.qiro", async () => {
      throw "No such file or directory (os error 2)";
    });
    expect(alerts).toEqual([
      "The editor stopped unexpectedly and was restarted. The last saved version of /shows/gone.qiro could not be opened again: No such file or directory (os error 2)",
    ]);
    expect(read_open_project_path()).toBeNull();
  });
});
