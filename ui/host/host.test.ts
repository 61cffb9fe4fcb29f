import { afterEach, describe, expect, it } from "vitest";
import { TestHost, install_test_host } from "./test_host";
import {
  NO_HOST_ERROR,
  asset_url_of_path,
  close_window,
  invoke,
  listen,
  native_runtime_available,
  open_dialog,
  start_dragging_window,
} from "./host";

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  uninstall = undefined;
});

describe("without the native host", () => {
  it("reports no host and refuses calls instead of throwing synchronously", async () => {
    expect(native_runtime_available()).toBe(false);
    await expect(invoke("get_system_ram_bytes")).rejects.toThrow(NO_HOST_ERROR);
    await expect(listen("output-bake-progress", () => {})).rejects.toThrow(NO_HOST_ERROR);
    await expect(open_dialog()).rejects.toThrow(NO_HOST_ERROR);
    expect(asset_url_of_path("/home/a/clip.mp4")).toBe("/home/a/clip.mp4");
  });
});

describe("with the host", () => {
  it("is seen by the host check", () => {
    uninstall = install_test_host(new TestHost());
    expect(native_runtime_available()).toBe(true);
  });

  it("passes keyed arguments, raw bytes and headers through and answers or rejects with the text", async () => {
    const host = new TestHost()
      .on("get_system_ram_bytes", () => 17179869184)
      .on("write_output_bake_raw_frame", (args) => (args as Uint8Array).length)
      .on("load_project_file", () => {
        throw "No such file or directory (os error 2)";
      });
    uninstall = install_test_host(host);
    await expect(invoke("get_system_ram_bytes")).resolves.toBe(17179869184);
    const bytes = new Uint8Array([1, 2, 3]);
    await expect(
      invoke("write_output_bake_raw_frame", bytes, { headers: { "x-output-bake-directory": "/tmp/b" } }),
    ).resolves.toBe(3);
    await expect(invoke("load_project_file", { path: "/x.qiro" })).rejects.toBe("No such file or directory (os error 2)");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
    expect(host.calls[1]).toEqual({
      command: "write_output_bake_raw_frame",
      args: bytes,
      options: { headers: { "x-output-bake-directory": "/tmp/b" } },
    });
    expect(host.calls[2].args).toEqual({ path: "/x.qiro" });
  });

  it("delivers events until unlistened", async () => {
    const host = new TestHost();
    uninstall = install_test_host(host);
    const seen: unknown[] = [];
    const unlisten = await listen("output-bake-progress", (event) => seen.push(event.payload));
    host.emit("output-bake-progress", { outTimeMs: 10 });
    unlisten();
    host.emit("output-bake-progress", { outTimeMs: 20 });
    expect(seen).toEqual([{ outTimeMs: 10 }]);
    expect(host.listenerCount("output-bake-progress")).toBe(0);
  });

  it("routes dialogs, window operations and asset addresses to the host", async () => {
    const host = new TestHost();
    host.openAnswer = ["/home/a/show.qiro"];
    uninstall = install_test_host(host);
    await expect(open_dialog({ multiple: false })).resolves.toEqual(["/home/a/show.qiro"]);
    await start_dragging_window();
    await close_window();
    expect(host.windowCalls).toEqual(['open {"multiple":false}', "startDragging", "close"]);
    expect(asset_url_of_path("/home/a/b c.mp4")).toBe(host.assetUrl("/home/a/b c.mp4"));
  });
});
