// Runs one user-started native action at a time, with a time limit, and
// tells the user about any failure in an alert.
import { useCallback, useMemo, useRef, useState } from "react";

export const DEFAULT_NATIVE_ACTION_TIMEOUT_MS = 5000;
export const DEFAULT_NATIVE_ACTION_LABEL = "native action";

// Handed to every action. A native dialog stays up as long as the user
// wants: wrapping its promise in awaiting_user stops the time limit while it
// is open and starts it afresh once the dialog has answered. A host step that
// answers of itself when done or failed (a window being made on a busy
// machine) takes as long as it takes: awaiting_host does the same for it.
export interface NativeActionControl {
  awaiting_user<T>(pending: Promise<T>): Promise<T>;
  awaiting_host<T>(pending: Promise<T>): Promise<T>;
}

export type NativeAction = (control: NativeActionControl) => Promise<unknown>;

export interface NativeActionRunnerOptions {
  // The text of the time-out error (the translation of error.nativeTimeout).
  timeoutMessage: () => string;
  alert?: (message: string) => void;
  onBusyChange?: (busy: boolean) => void;
}

export type RunNativeAction = (action: NativeAction, timeoutMs?: number, label?: string) => Promise<void>;

function failure_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The guard is a plain object flag, so two calls in the same tick see each
// other; React state would only catch up on the next render.
export function create_native_action_runner(options: NativeActionRunnerOptions): {
  run_native_action: RunNativeAction;
  is_running: () => boolean;
} {
  const guard = { running: false };
  const alert = options.alert ?? ((message: string) => window.alert(message));

  const setRunning = (running: boolean) => {
    guard.running = running;
    options.onBusyChange?.(running);
  };

  const run_native_action: RunNativeAction = async (
    action,
    timeoutMs = DEFAULT_NATIVE_ACTION_TIMEOUT_MS,
    label = DEFAULT_NATIVE_ACTION_LABEL,
  ) => {
    if (guard.running) {
      console.warn(`[NativeAction] ${label} ignored because another native action is already in flight`);
      return;
    }
    setRunning(true);
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let rejectTimeout: (error: Error) => void = () => {};
    const timedOut = new Promise<never>((_, reject) => {
      rejectTimeout = reject;
    });
    const startTimer = () => {
      clearTimeout(timer);
      timer = setTimeout(() => rejectTimeout(new Error(options.timeoutMessage())), timeoutMs);
    };
    const untimed = async <T,>(pending: Promise<T>): Promise<T> => {
      clearTimeout(timer);
      try {
        return await pending;
      } finally {
        if (!settled) startTimer();
      }
    };
    const control: NativeActionControl = { awaiting_user: untimed, awaiting_host: untimed };
    try {
      startTimer();
      const running = Promise.resolve().then(() => action(control));
      // After a time-out the action runs on; its late failure is ignored.
      running.catch(() => {});
      await Promise.race([running, timedOut]);
    } catch (error) {
      console.error(`[NativeAction] ${label} failed`, error);
      alert(failure_text(error));
    } finally {
      settled = true;
      clearTimeout(timer);
      setRunning(false);
    }
  };

  return { run_native_action, is_running: () => guard.running };
}

// The editor's runner: the guard lives in a ref, the busy state mirrors it
// for what the frame shows (the output button is disabled while it runs).
export function useNativeActionRunner(timeoutMessage: () => string) {
  const [nativeActionRunning, setNativeActionRunning] = useState(false);
  const messageRef = useRef(timeoutMessage);
  messageRef.current = timeoutMessage;
  const runnerRef = useRef<ReturnType<typeof create_native_action_runner> | null>(null);
  if (runnerRef.current === null) {
    runnerRef.current = create_native_action_runner({
      timeoutMessage: () => messageRef.current(),
      onBusyChange: setNativeActionRunning,
    });
  }
  const runner = runnerRef.current;
  const run_native_action = useCallback<RunNativeAction>((...args) => runner.run_native_action(...args), [runner]);
  return useMemo(() => ({ run_native_action, nativeActionRunning }), [run_native_action, nativeActionRunning]);
}
