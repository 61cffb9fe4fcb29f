// Drives the real editor through WebKitWebDriver, and the GTK file dialogs
// it opens through xdotool. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY,
// QIRO_E2E_SHOWS (the folder holding "hand made.qiro").
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, openSession, closeSession } = client;
const { check } = checkList();
const shows = process.env.QIRO_E2E_SHOWS;
const handMade = join(shows, "hand made.qiro");

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
const active_window = () => {
  try {
    return xdotool("getactivewindow");
  } catch {
    return "";
  }
};

const saved = (path) => JSON.parse(readFileSync(path, "utf8")).project;

// Clicks what the selector finds, with the text when one is given.
async function click(selector, text) {
  const found = await until(`${selector} ${text ?? ""}`, () =>
    script(
      `const [selector, text] = arguments;
       return [...document.querySelectorAll(selector)].some((e) => text === null || e.textContent.trim() === text);`,
      [selector, text ?? null],
    ),
  );
  assert.ok(found);
  await client.clickElement(selector, text);
}

async function menu(title, item) {
  await click(".app-menu-title", title);
  await click('[role="menuitem"]', item);
}

// Answers the GTK file dialog that the last click opened: the path is typed
// (a leading "/" opens the location field) or, in a save dialog, replaces
// the proposed name; Enter accepts.
async function answer_file_dialog(main, text, { replaceName = false } = {}) {
  const dialog = await until("the file dialog", () => {
    const active = active_window();
    return active !== "" && active !== main ? active : null;
  });
  // The dialog maps its widgets a moment after it takes the focus.
  await new Promise((resolve) => setTimeout(resolve, 500));
  if (replaceName) xdotool("key", "--clearmodifiers", "ctrl+a");
  xdotool("type", "--delay", "30", text);
  await new Promise((resolve) => setTimeout(resolve, 300));
  xdotool("key", "--clearmodifiers", "Return");
  await until("the file dialog to close", () => active_window() !== dialog);
}

async function keys(...chord) {
  await client.pressKeys(chord);
}

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 60000);
  const main = await until("the main window to be active", () => active_window() || null);

  await check("opens a hand-made project through the real open dialog", async () => {
    await menu("File", "Open");
    await answer_file_dialog(main, handMade);
    await click(".app-menu-title", "File");
    await until("the recent entry", () =>
      script(`return [...document.querySelectorAll('.project-menu-section [role="menuitem"]')].some((e) => e.textContent.trim() === "hand made")`),
    );
    await keys("\uE00C"); // Escape
  });

  await check("an edit saved with Ctrl+S goes to the opened file", async () => {
    await click('[role="tab"]', "Effects");
    await client.doubleClickElement('[data-particle-preset="stars"]');
    await keys("\uE009", "s");
    const project = await until("the saved edit", () => {
      const now = saved(handMade);
      return now.surfaces.length === 2 ? now : null;
    });
    assert.equal(project.name, "Hand Made Show");
    assert.deepEqual(project.surfaces.map((s) => s.name), ["Left Wall", "Particle Surface"]);
  });

  await check("reopening the file finds the edit", async () => {
    await menu("File", "New Project");
    await click(".new-project-option-title", "Start empty");
    await menu("File", "Open");
    await answer_file_dialog(main, handMade);
    // A second edit saved without a dialog: the file gets it on top of the first.
    await client.doubleClickElement('[data-particle-preset="dust"]');
    await keys("\uE009", "s");
    const project = await until("the second edit", () => {
      const now = saved(handMade);
      return now.surfaces.length === 3 ? now : null;
    });
    assert.equal(project.id, "hand-made-show");
    assert.deepEqual(project.surfaces.map((s) => s.name), ["Left Wall", "Particle Surface", "Particle Surface"]);
  });

  await check("Save As with a bare name in the real save dialog writes name.qiro", async () => {
    await keys("\uE009", "\uE008", "s");
    await answer_file_dialog(main, "renamed show", { replaceName: true });
    const path = join(shows, "renamed show.qiro");
    await until("renamed show.qiro", () => existsSync(path));
    assert.equal(existsSync(join(shows, "renamed show")), false);
    assert.equal(saved(path).surfaces.length, 3);
  });
} finally {
  await closeSession();
}
