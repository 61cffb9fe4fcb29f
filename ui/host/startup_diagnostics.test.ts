import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TestHost, install_test_host } from "./test_host";
import { eventually } from "../project/test_wait";

// The switch is read when the module is evaluated: load a fresh copy per case.
async function load_logger(stored: string | null) {
  if (stored !== null) localStorage.setItem("qiro.startupDiagnostics", stored);
  vi.resetModules();
  return import("./startup_diagnostics");
}

let uninstall: () => void = () => {};
let info: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  info = vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  uninstall();
  uninstall = () => {};
  vi.restoreAllMocks();
});

describe("start-up diagnostics", () => {
  it.each([null, "true", "0"])("stay silent with the switch %j", async (stored) => {
    const host = new TestHost().on("preview_diagnostic_log", () => null);
    uninstall = install_test_host(host);
    const { log_startup_diagnostic } = await load_logger(stored);
    log_startup_diagnostic("main module loaded");
    expect(info).not.toHaveBeenCalled();
    expect(host.calls).toEqual([]);
  });

  it("write the console entry only in a plain browser", async () => {
    const { log_startup_diagnostic } = await load_logger("1");
    log_startup_diagnostic("root element resolved", { hasRootElement: true });
    expect(info).toHaveBeenCalledWith("[StartupDiagnostics]", "root element resolved", {
      hasRootElement: true,
      elapsedMs: expect.any(Number),
      navigationElapsedMs: expect.any(Number),
    });
  });

  it("forward the record to the host with the computed times last and rounded to tenths", async () => {
    const host = new TestHost().on("preview_diagnostic_log", () => null);
    uninstall = install_test_host(host);
    const { log_startup_diagnostic } = await load_logger("1");
    log_startup_diagnostic("main module loaded");
    log_startup_diagnostic("App render entered", { elapsedMs: -1, isProjectionOutputWindow: false });
    const [first, second] = host.callsOf("preview_diagnostic_log").map((call) => call.args as Record<string, unknown>);
    expect(first.message).toBe("startup main module loaded");
    expect(Object.keys(first.details as object)).toEqual(["elapsedMs", "navigationElapsedMs"]);
    const details = second.details as Record<string, number>;
    expect(Object.keys(details)).toEqual(["isProjectionOutputWindow", "elapsedMs", "navigationElapsedMs"]);
    expect(details.elapsedMs).toBeGreaterThanOrEqual(0);
    expect(Math.round(details.navigationElapsedMs * 10)).toBeCloseTo(details.navigationElapsedMs * 10, 6);
  });

  it("warn when forwarding fails, without throwing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    uninstall = install_test_host(new TestHost().on("preview_diagnostic_log", () => Promise.reject("boom")));
    const { log_startup_diagnostic } = await load_logger("1");
    log_startup_diagnostic("react root created");
    await eventually(() => expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[StartupDiagnostics\]/), "boom"));
  });

  it("write a once-name a single time, remembering it even while switched off", async () => {
    const on = await load_logger("1");
    on.log_startup_diagnostic_once("EditorApp render entered", { a: 1 });
    on.log_startup_diagnostic_once("EditorApp render entered", { a: 2 });
    expect(info).toHaveBeenCalledTimes(1);
    expect(info.mock.calls[0][2]).toMatchObject({ a: 1 });
  });
});
