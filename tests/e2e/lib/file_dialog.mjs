// Answers the real GTK file dialogs the program opens, through xdotool and
// the X clipboard. The session must start the chooser in a folder (see
// x_session_file_chooser in x_session.sh).
import { execFileSync } from "node:child_process";

import { until } from "../webdriver_client.mjs";
import { screen_changed_by, screen_settled } from "./x_screen.mjs";

export const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

export function active_window() {
  try {
    return xdotool("getactivewindow");
  } catch {
    return "";
  }
}

export function viewable(window) {
  try {
    return execFileSync("xwininfo", ["-id", window], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).includes("IsViewable");
  } catch {
    return false; // destroyed
  }
}

// Keys go to the focused window: the dialog is given focus before them,
// since a loaded machine may map it before the window manager hands it focus.
function focus(window) {
  try {
    execFileSync("xdotool", ["windowactivate", "--sync", window], { stdio: "ignore", timeout: 5000 });
  } catch {
    // gone already, or the window manager refused: the caller checks
  }
  return active_window() === window;
}

// The answer goes in through the clipboard: typed keys race the location
// field's completion, which may insert text of its own between them.
const to_clipboard = (text) =>
  execFileSync("xclip", ["-selection", "clipboard"], { input: text, stdio: ["pipe", "ignore", "ignore"] });

// Answers the dialog that the last click or key opened: the text (a path
// from "/") goes into the open dialog's location field, which a typed "/"
// brings up, or replaces the save dialog's proposed name; Enter accepts.
// True once the dialog is gone. A dialog that did not take the answer is
// cancelled with Escape and false answered, for another attempt.
async function answer(main, text, saving) {
  const opened = () => {
    const active = active_window();
    return active !== "" && active !== main && viewable(active) ? active : null;
  };
  await until("the file dialog", opened);
  // A transient window may have been active first: the dialog is the one
  // active once the screen has settled.
  await screen_settled();
  const dialog = opened() ?? (await until("the file dialog", opened));
  if (await until("the file dialog to take focus", () => focus(dialog), 10000).catch(() => false)) {
    // Plain keys make room for the answer: under load the modifier of the
    // first chord after a plain key has been seen to go missing, and Ctrl+A
    // then typed an "a" into the field.
    if (saving) {
      xdotool("key", "End");
      xdotool("key", "--repeat", "64", "--delay", "5", "BackSpace");
      to_clipboard(text);
    } else {
      // The location field is drawn before the rest goes in.
      await screen_changed_by(() => xdotool("type", "/"), { timeoutMs: 10000 });
      xdotool("key", "End");
      to_clipboard(text.replace(/^\//, ""));
    }
    xdotool("key", "--clearmodifiers", "ctrl+v");
    // The first Enter may only take the completion the field offers.
    for (let enter = 0; enter < 2; enter += 1) {
      if (!viewable(dialog) || !focus(dialog)) break;
      xdotool("key", "--clearmodifiers", "Return");
      if (await until("the file dialog to close", () => !viewable(dialog), 10000).catch(() => false)) return true;
    }
    if (!viewable(dialog)) return true;
  }
  // Escape closes a message the chooser put up over itself, the location
  // field, then the dialog; under load each key may take a while to be
  // handled, so keep pressing until it is gone.
  await until("the cancelled dialog to close", async () => {
    if (!viewable(dialog)) return true;
    const active = active_window();
    if (active !== "" && active !== main) xdotool("key", "--clearmodifiers", "Escape");
    else focus(dialog);
    return until("the dialog to take the key", () => !viewable(dialog), 2000).catch(() => false);
  }, 60000);
  return false;
}

// Opens the dialog (with the given step) and answers it, again when the
// chooser had not taken the answer. `main` is the program's main window.
export async function through_file_dialog(main, open, text, { saving = false } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    await open();
    if (await answer(main, text, saving)) return;
    console.log(`file dialog attempt ${attempt} was not taken`);
    if (attempt >= 4) throw new Error("the file dialog never took the answer");
  }
}
