// The editor-wide keyboard shortcuts as one pure table: a key press and the
// kind of element it is aimed at give the action and whether the page's
// default for the key is prevented.

export type ShortcutAction =
  | "save"
  | "save-as"
  | "undo"
  | "redo"
  | "cut"
  | "copy"
  | "paste"
  | "select-active-sequence"
  | "toggle-playback"
  | "toggle-loop"
  | "delete-ripple"
  | "delete"
  | "trim-start"
  | "trim-end"
  | "split"
  | "in-point"
  | "out-point";

// "field": a text field (any input but a range slider) or a text area;
// "list": a drop-down list; "other": everything else, range sliders included.
export type FocusTarget = "field" | "list" | "other";

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutDecision {
  action: ShortcutAction | null;
  preventDefault: boolean;
  // The drop-down list gives up the focus, so Space does not reopen it.
  blurTarget: boolean;
}

const NOTHING: ShortcutDecision = { action: null, preventDefault: false, blurTarget: false };

export function focus_target_of(target: EventTarget | null): FocusTarget {
  if (!(target instanceof Element)) return "other";
  const tag = target.tagName;
  if (tag === "SELECT") return "list";
  if (tag === "TEXTAREA") return "field";
  if (tag === "INPUT") return (target as HTMLInputElement).type === "range" ? "other" : "field";
  return "other";
}

// The letter of the key in lower case. Under an input method (a Korean one
// gives "ㅂ" or "Process" for the Q key) the layout's letter is unknown, so
// the physical key's letter stands in.
export function shortcut_letter(press: Pick<KeyPress, "key" | "code">): string | null {
  if (/^[a-z]$/i.test(press.key)) return press.key.toLowerCase();
  const physical = /^Key([A-Z])$/.exec(press.code);
  return physical ? physical[1]!.toLowerCase() : null;
}

const CTRL_ROWS: Readonly<Record<string, readonly [ShortcutAction, ShortcutAction]>> = {
  // [without Shift, with Shift]
  s: ["save", "save-as"],
  z: ["undo", "redo"],
  x: ["cut", "cut"],
  c: ["copy", "copy"],
  v: ["paste", "paste"],
  a: ["select-active-sequence", "select-active-sequence"],
};

// Letters that act whatever modifiers are held (Ctrl+R acts as R).
const LETTER_ROWS: Readonly<Record<string, ShortcutAction>> = {
  r: "toggle-loop",
  q: "trim-start",
  w: "trim-end",
  k: "split",
  i: "in-point",
  o: "out-point",
};

function acting(action: ShortcutAction): ShortcutDecision {
  return { action, preventDefault: true, blurTarget: false };
}

export function editor_shortcut(press: KeyPress, target: FocusTarget): ShortcutDecision {
  if (target === "list" && press.code === "Space") return { action: "toggle-playback", preventDefault: true, blurTarget: true };
  if (target !== "other") return NOTHING;
  const letter = shortcut_letter(press);
  const ctrl = press.ctrlKey || press.metaKey;
  if (ctrl && letter !== null) {
    const row = CTRL_ROWS[letter];
    if (row) return acting(row[press.shiftKey ? 1 : 0]);
  }
  if (press.code === "Space") return acting("toggle-playback");
  if (press.key === "Delete") return acting("delete-ripple");
  if (press.key === "Backspace") return acting("delete");
  const action = letter === null ? undefined : LETTER_ROWS[letter];
  return action ? acting(action) : NOTHING;
}
