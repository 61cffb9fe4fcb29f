import { describe, expect, it } from "vitest";
import { editor_shortcut, focus_target_of, type FocusTarget, type KeyPress, type ShortcutAction } from "./shortcuts";

type Mods = "" | "ctrl" | "meta" | "shift" | "ctrl+shift" | "alt";

function press(key: string, code: string, mods: Mods): KeyPress {
  return {
    key,
    code,
    ctrlKey: mods.includes("ctrl"),
    metaKey: mods === "meta",
    shiftKey: mods.includes("shift"),
  };
}

// key, code, modifiers, focus target -> action (null: none), default prevented
const TABLE: [string, string, Mods, FocusTarget, ShortcutAction | null, boolean][] = [
  ["s", "KeyS", "ctrl", "other", "save", true],
  ["s", "KeyS", "meta", "other", "save", true],
  ["S", "KeyS", "ctrl+shift", "other", "save-as", true],
  ["s", "KeyS", "", "other", null, false],
  ["z", "KeyZ", "ctrl", "other", "undo", true],
  ["Z", "KeyZ", "ctrl+shift", "other", "redo", true],
  ["z", "KeyZ", "", "other", null, false],
  ["x", "KeyX", "ctrl", "other", "cut", true],
  ["c", "KeyC", "ctrl", "other", "copy", true],
  ["v", "KeyV", "meta", "other", "paste", true],
  ["a", "KeyA", "ctrl", "other", "select-active-sequence", true],
  ["a", "KeyA", "", "other", null, false],
  [" ", "Space", "", "other", "toggle-playback", true],
  [" ", "Space", "shift", "other", "toggle-playback", true],
  ["r", "KeyR", "", "other", "toggle-loop", true],
  ["r", "KeyR", "ctrl", "other", "toggle-loop", true],
  ["Delete", "Delete", "", "other", "delete-ripple", true],
  ["Backspace", "Backspace", "", "other", "delete", true],
  ["q", "KeyQ", "", "other", "trim-start", true],
  ["Q", "KeyQ", "shift", "other", "trim-start", true],
  ["q", "KeyQ", "ctrl", "other", "trim-start", true],
  ["w", "KeyW", "ctrl", "other", "trim-end", true],
  ["k", "KeyK", "ctrl", "other", "split", true],
  ["i", "KeyI", "ctrl", "other", "in-point", true],
  ["o", "KeyO", "alt", "other", "out-point", true],
  ["b", "KeyB", "ctrl", "other", null, false],
  ["F5", "F5", "", "other", null, false],
  // A Korean input method: the Hangul jamo or "Process", never the letter.
  ["ㅂ", "KeyQ", "", "other", "trim-start", true],
  ["ㄴ", "KeyS", "ctrl", "other", "save", true],
  ["ㅋ", "KeyZ", "ctrl+shift", "other", "redo", true],
  ["Process", "KeyK", "", "other", "split", true],
  ["ㄱ", "KeyR", "", "other", "toggle-loop", true],
  // Another layout: the letter on the key wins over its position.
  ["q", "KeyA", "", "other", "trim-start", true],
  // Text fields keep every key; drop-down lists only give up Space.
  [" ", "Space", "", "field", null, false],
  ["z", "KeyZ", "ctrl", "field", null, false],
  ["Delete", "Delete", "", "field", null, false],
  ["q", "KeyQ", "", "field", null, false],
  [" ", "Space", "", "list", "toggle-playback", true],
  ["q", "KeyQ", "", "list", null, false],
  ["s", "KeyS", "ctrl", "list", null, false],
];

describe("editor shortcuts", () => {
  it.each(TABLE)("%j (%s, %s) in %s gives %s, prevented %s", (key, code, mods, target, action, prevented) => {
    const decision = editor_shortcut(press(key, code, mods), target);
    expect(decision.action).toBe(action);
    expect(decision.preventDefault).toBe(prevented);
    expect(decision.blurTarget).toBe(target === "list" && action !== null);
  });

  it("tells the focus target from the element", () => {
    const make = (html: string) => {
      const holder = document.createElement("div");
      holder.innerHTML = html;
      return holder.firstElementChild;
    };
    expect(focus_target_of(make('<input type="text">'))).toBe("field");
    expect(focus_target_of(make('<input type="number">'))).toBe("field");
    expect(focus_target_of(make('<input type="search">'))).toBe("field");
    expect(focus_target_of(make('<input type="range">'))).toBe("other");
    expect(focus_target_of(make("<textarea></textarea>"))).toBe("field");
    expect(focus_target_of(make("<select></select>"))).toBe("list");
    expect(focus_target_of(make("<button></button>"))).toBe("other");
    expect(focus_target_of(window)).toBe("other");
    expect(focus_target_of(null)).toBe("other");
  });
});
