import { afterEach, describe, expect, it, vi } from "vitest";
import { create_project_store } from "../project/store";
import { install_test_host } from "../host/test_host";
import { create_native_action_runner } from "../host/native_action";
import { import_media_dialog } from "./import_actions";
import { mediaJobsStore, reset_media_jobs_for_tests } from "./media_jobs";
import { media_host, probe_report } from "./test_support";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Import Media...", () => {
  it("a long analysis after the dialog lands without a time-out alert, shown as a running import", async () => {
    vi.useFakeTimers();
    reset_media_jobs_for_tests();
    const alerts: string[] = [];
    const { run_native_action, is_running } = create_native_action_runner({ timeoutMessage: () => "Native action timed out.", alert: (text) => alerts.push(text) });
    // The host probes one file at a time, 15 s each: 45 s for the three.
    let queue: Promise<unknown> = Promise.resolve();
    const host = media_host().on("get_media_metadata", () => {
      queue = queue.then(() => new Promise((resolve) => setTimeout(() => resolve(probe_report("h264.mp4")), 15_000)));
      return queue;
    });
    host.openAnswer = ["/m/a.mp4", "/m/b.mp4", "/m/c.mp4"];
    const uninstall = install_test_host(host);
    const store = create_project_store();
    const before = store.getState().project.mediaItems.length;
    const done = import_media_dialog(run_native_action, null, store);
    await vi.advanceTimersByTimeAsync(0);
    expect(is_running()).toBe(false);
    expect(mediaJobsStore.getState().importsRunning).toBe(1);
    await vi.advanceTimersByTimeAsync(60_000);
    await done;
    uninstall();
    expect(alerts).toEqual([]);
    expect(store.getState().project.mediaItems.slice(before).map((item) => item.name)).toEqual(["a.mp4", "b.mp4", "c.mp4"]);
    expect(mediaJobsStore.getState().importsRunning).toBe(0);
  });
});
