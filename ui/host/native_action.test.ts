import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { create_native_action_runner, useNativeActionRunner } from "./native_action";

let alert: ReturnType<typeof vi.fn<(message: string) => void>>;
let error: ReturnType<typeof vi.spyOn>;
let warn: ReturnType<typeof vi.spyOn>;
let busy: boolean[];

function runner() {
  return create_native_action_runner({
    timeoutMessage: () => "Native action timed out.",
    alert,
    onBusyChange: (value) => busy.push(value),
  });
}

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.useFakeTimers();
  alert = vi.fn<(message: string) => void>();
  busy = [];
  error = vi.spyOn(console, "error").mockImplementation(() => {});
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("run_native_action", () => {
  it("runs one action at a time and ignores the others with a warning", async () => {
    const { run_native_action, is_running } = runner();
    const first = deferred();
    const second = vi.fn(async () => {});
    const running = run_native_action(() => first.promise, 5000, "import media");
    await run_native_action(second, 5000, "toggle projection output");
    expect(second).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith(
      "[NativeAction] toggle projection output ignored because another native action is already in flight",
    );
    expect(is_running()).toBe(true);
    first.resolve();
    await running;
    expect(is_running()).toBe(false);
    expect(busy).toEqual([true, false]);
    expect(alert).not.toHaveBeenCalled();
  });

  it.each([
    ["an error object", new Error("failed to run ffmpeg: missing"), "failed to run ffmpeg: missing"],
    ["a command's error text", "open cache folder failed", "open cache folder failed"],
    ["a thrown value", 42, "42"],
  ])("alerts %s and logs it under its label", async (_name, failure, message) => {
    const { run_native_action, is_running } = runner();
    await run_native_action(async () => {
      throw failure;
    }, 3000, "open output-bakes folder");
    expect(alert).toHaveBeenCalledWith(message);
    expect(error).toHaveBeenCalledWith("[NativeAction] open output-bakes folder failed", failure);
    expect(is_running()).toBe(false);
  });

  it("times out after the default 5000 ms, frees the runner, and ignores the late result", async () => {
    const { run_native_action, is_running } = runner();
    const slow = deferred();
    const running = run_native_action(() => slow.promise);
    await vi.advanceTimersByTimeAsync(4999);
    expect(is_running()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await running;
    expect(alert).toHaveBeenCalledWith("Native action timed out.");
    expect(error).toHaveBeenCalledWith("[NativeAction] native action failed", expect.any(Error));
    expect(is_running()).toBe(false);
    const next = vi.fn(async () => {});
    await run_native_action(next);
    expect(next).toHaveBeenCalled();
    slow.reject(new Error("late"));
    await vi.advanceTimersByTimeAsync(0);
    expect(alert).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a dialog stays open", "awaiting_user"],
    ["the host makes a window", "awaiting_host"],
  ] as const)("does not count the time %s, and limits what follows its answer", async (_name, wait) => {
    const { run_native_action } = runner();
    const dialog = deferred<string>();
    const afterDialog = deferred();
    const opened: string[] = [];
    const running = run_native_action(async (control) => {
      opened.push(await control[wait](dialog.promise));
      await afterDialog.promise;
    }, 30000, "native action");
    await vi.advanceTimersByTimeAsync(120000);
    expect(alert).not.toHaveBeenCalled();
    dialog.resolve("/home/a/show.qiro");
    await vi.advanceTimersByTimeAsync(29999);
    expect(opened).toEqual(["/home/a/show.qiro"]);
    expect(alert).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await running;
    expect(alert).toHaveBeenCalledWith("Native action timed out.");
  });

  it("frees the runner when the action throws synchronously", async () => {
    const { run_native_action, is_running } = runner();
    await run_native_action(() => {
      throw new Error("sync");
    });
    expect(alert).toHaveBeenCalledWith("sync");
    expect(is_running()).toBe(false);
  });
});

describe("useNativeActionRunner", () => {
  it("refuses a second action started in the same tick and shows the busy state", async () => {
    vi.useRealTimers();
    const { result } = renderHook(() => useNativeActionRunner(() => "Native action timed out."));
    const gate = deferred();
    const first = vi.fn(() => gate.promise);
    const second = vi.fn(async () => {});
    let running!: Promise<void>;
    act(() => {
      running = result.current.run_native_action(first);
      void result.current.run_native_action(second, 5000, "close projection output");
    });
    expect(result.current.nativeActionRunning).toBe(true);
    await act(async () => {
      gate.resolve();
      await running;
    });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
    expect(result.current.nativeActionRunning).toBe(false);
  });
});
