// Drives the real editor through WebKitWebDriver, and the GTK file dialogs
// it opens through xdotool and the clipboard. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY,
// QIRO_E2E_SHOWS (the folder holding "hand made.qiro").
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { active_window, through_file_dialog } from "./lib/file_dialog.mjs";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, openSession, closeSession } = client;
const { check } = checkList();
const shows = process.env.QIRO_E2E_SHOWS;
const handMade = join(shows, "hand made.qiro");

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

// File > Open through the real dialog, until its recent entry shows the file in.
async function open_through_dialog(main, path) {
  const since = Date.now() - 1000;
  await through_file_dialog(main, () => menu("File", "Open"), path);
  const outcome = await until("the file to open", () =>
    script(
      `const [path, since] = arguments;
       const recent = JSON.parse(localStorage.getItem("qiro.recentProjects.v1") || "[]");
       if (recent.some((entry) => entry.path === path && entry.updatedAt >= since)) return "opened";
       return window.__alerts.at(-1) ?? null;`,
      [path, since],
    ),
  );
  assert.equal(outcome, "opened");
}

// The page's alerts, kept for the checks (they still reach the user).
const record_alerts = () =>
  script(`if (!window.__alerts) {
    window.__alerts = [];
    const shown = window.alert;
    window.alert = (message) => { window.__alerts.push(String(message)); shown(message); };
  }`);

async function keys(...chord) {
  await client.pressKeys(chord);
}

// A preset card acts on Enter once focused, as on a double click.
async function add_particle_surface(preset) {
  await click(`[data-particle-preset="${preset}"]`);
  await keys("\uE007");
}

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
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
    await add_particle_surface("stars");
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
    await add_particle_surface("dust");
    await keys("\uE009", "s");
    const project = await until("the second edit", () => {
      const now = saved(handMade);
      return now.surfaces.length === 3 ? now : null;
    });
    assert.equal(project.id, "hand-made-show");
    assert.deepEqual(project.surfaces.map((s) => s.name), ["Left Wall", "Particle Surface", "Particle Surface"]);
  });

  await check("Save As with a bare name in the real save dialog writes name.qiro", async () => {
    await through_file_dialog(main, () => keys("\uE009", "\uE008", "s"), "renamed show", { saving: true });
    const path = join(shows, "renamed show.qiro");
    await until("renamed show.qiro", () => existsSync(path));
    assert.equal(existsSync(join(shows, "renamed show")), false);
    assert.equal(saved(path).surfaces.length, 3);
  });
} finally {
  await closeSession();
}
