import { afterEach, describe, expect, it, vi } from "vitest";
import { follow_stage_drag } from "./stage_drag";

// jsdom has no PointerEvent; a MouseEvent carrying a pointer id is what the listeners read.
function pointer(type: string, pointerId = 1): Event {
  const event = new MouseEvent(type, { bubbles: true });
  Object.defineProperty(event, "pointerId", { value: pointerId });
  return event;
}

/** Counts the listeners added to the targets and not removed again. */
function listener_counts(...targets: EventTarget[]) {
  let open = 0;
  for (const target of targets) {
    const add = target.addEventListener.bind(target);
    const remove = target.removeEventListener.bind(target);
    vi.spyOn(target, "addEventListener").mockImplementation((type, fn, options) => {
      open += 1;
      add(type, fn, options);
    });
    vi.spyOn(target, "removeEventListener").mockImplementation((type, fn, options) => {
      open -= 1;
      remove(type, fn, options);
    });
  }
  return () => open;
}

afterEach(() => vi.restoreAllMocks());

describe("stage drags", () => {
  it.each([
    ["a release ends it", "pointerup", { end: 1, cancel: 0 }],
    ["a pointer cancel cancels it", "pointercancel", { end: 0, cancel: 1 }],
    ["a lost capture cancels it", "lostpointercapture", { end: 0, cancel: 1 }],
  ])("%s and leaves no listener behind", (_name, type, calls) => {
    const element = document.createElement("div");
    document.body.append(element);
    const open = listener_counts(window, element);
    const handlers = { move: vi.fn(), end: vi.fn(), cancel: vi.fn() };
    follow_stage_drag(element, 1, handlers);
    window.dispatchEvent(pointer("pointermove"));
    window.dispatchEvent(pointer("pointermove", 2)); // another pointer is not this drag's
    expect(handlers.move).toHaveBeenCalledTimes(1);
    (type === "lostpointercapture" ? element : window).dispatchEvent(pointer(type));
    expect(open()).toBe(0);
    // Nothing acts after the end: later moves, a late lost capture, a second release.
    window.dispatchEvent(pointer("pointermove"));
    element.dispatchEvent(pointer("lostpointercapture"));
    window.dispatchEvent(pointer("pointerup"));
    expect(handlers.move).toHaveBeenCalledTimes(1);
    expect(handlers.end).toHaveBeenCalledTimes(calls.end);
    expect(handlers.cancel).toHaveBeenCalledTimes(calls.cancel);
    element.remove();
  });

  it("cancels once when the stage aborts it, then ignores the release", () => {
    const element = document.createElement("div");
    const open = listener_counts(window, element);
    const handlers = { move: vi.fn(), end: vi.fn(), cancel: vi.fn() };
    const abort = follow_stage_drag(element, 7, handlers);
    abort();
    abort();
    window.dispatchEvent(pointer("pointerup", 7));
    expect(open()).toBe(0);
    expect(handlers.cancel).toHaveBeenCalledTimes(1);
    expect(handlers.end).not.toHaveBeenCalled();
  });
});
