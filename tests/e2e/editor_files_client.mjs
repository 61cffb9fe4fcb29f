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

// Answers the GTK file dialog that the last click opened: whatever the
// focused field holds is replaced by the text (in the open dialog a leading
// "/" brings up the location field), and Enter accepts. A dialog that is not
// ready for keys yet stays open, and is answered again.
async function answer_file_dialog(main, text) {
  const dialog = await until("the file dialog", () => {
    const active = active_window();
    return active !== "" && active !== main ? active : null;
  });
  for (let attempt = 1; ; attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 400 * attempt));
    xdotool("key", "--clearmodifiers", "ctrl+a");
    xdotool("type", "--delay", "50", text);
    xdotool("key", "--clearmodifiers", "Return");
    const closed = await until("the file dialog to close", () => active_window() !== dialog, 4000).catch(() => false);
    if (closed) return;
    assert.ok(attempt < 5, "the file dialog did not take the answer");
  }
}

// The page's alerts, kept for the checks (they still reach the user).
const record_alerts = () =>
  script(`if (!window.__alerts) {
    window.__alerts = [];
    const shown = window.alert;
    window.alert = (message) => { window.__alerts.push(String(message)); shown(message); };
  }`);

// File > Open through the real dialog until the file is in, as its recent
// entry shows. The file chooser's typing completion can race the typed
// path: a garbled path ends in the editor's alert, which is closed and the
// open tried again.
async function open_through_dialog(main, path) {
  for (let attempt = 1; ; attempt += 1) {
    const since = Date.now();
    const alerts = (await script("return window.__alerts.length")) ?? 0;
    await menu("File", "Open");
    await answer_file_dialog(main, path);
    const outcome = await until("the file to open", () =>
      script(
        `const [path, since, alerts] = arguments;
         const recent = JSON.parse(localStorage.getItem("qiro.recentProjects.v1") || "[]");
         if (recent.some((entry) => entry.path === path && entry.updatedAt >= since)) return "opened";
         return window.__alerts.length > alerts ? window.__alerts.at(-1) : null;`,
        [path, since - 1000, alerts],
      ),
    );
    if (outcome === "opened") return;
    console.log(`open attempt ${attempt}: ${outcome}`);
    assert.ok(attempt < 3, `the file did not open: ${outcome}`);
    // The alert is a message box of its own: Enter closes it.
    await until("the message box", () => (active_window() !== main ? true : null));
    xdotool("key", "--clearmodifiers", "Return");
    await until("the main window again", () => (active_window() === main ? true : null));
  }
}

async function keys(...chord) {
  await client.pressKeys(chord);
}

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 60000);
  const main = await until("the main window to be active", () => active_window() || null);

  await record_alerts();

  await check("opens a hand-made project through the real open dialog", async () => {
    await open_through_dialog(main, handMade);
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
    await open_through_dialog(main, handMade);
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
    await answer_file_dialog(main, "renamed show");
    const path = join(shows, "renamed show.qiro");
    await until("renamed show.qiro", () => existsSync(path));
    assert.equal(existsSync(join(shows, "renamed show")), false);
    assert.equal(saved(path).surfaces.length, 3);
  });
} finally {
  await closeSession();
}
