// Drives the real editor through WebKitWebDriver while its window is closed
// with unsaved changes: by the editor's own close button and by the window
// manager (openbox's Alt+F4). Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY
// (a wrapper that records the program's exit status in QIRO_E2E_WORK),
// QIRO_E2E_SHOWS (a folder to save into), QIRO_SCREENSHOT_DIR.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";

import { active_window, through_file_dialog, xdotool } from "./lib/file_dialog.mjs";
import { screen_png } from "./lib/x_screen.mjs";
import { checkList, click_when_shown, painted, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const { check, passed } = checkList();
const work = process.env.QIRO_E2E_WORK;
const shows = process.env.QIRO_E2E_SHOWS;
const screenshots = process.env.QIRO_SCREENSHOT_DIR;
const status = join(work, "qiro.status");

const saved = (path) => JSON.parse(readFileSync(path, "utf8")).project;

const click = (selector, text) => click_when_shown(client, selector, text);

const question = () => script(`return document.querySelector('[role="alertdialog"]')?.textContent ?? null`);
const ended = () => existsSync(status);
// The host answers a command sent after the user's answer: it has taken the
// answer in, and is not ending.
const host_answers = () => client.asyncScript(`const done = arguments[arguments.length - 1];
  window.__QIRO_HOST__.invoke("get_system_ram_bytes", {}).then(() => done(true), () => done(false));`);

// Buttons of the question by their place: Don't Save, Cancel, Save.
const answer = (nth) => click(`.unsaved-changes-dialog .dialog-footer button:nth-child(${nth})`);
const DISCARD = 1;
const CANCEL = 2;
const SAVE = 3;

async function start() {
  rmSync(status, { force: true });
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
  return until("the main window to be active", () => active_window() || null);
}

// A particle surface: the project now holds something that is not saved.
async function edit() {
  await click('[role="tab"][data-tab="effects"]');
  await click('[data-particle-preset="dust"]');
  await client.pressKeys(["\uE007"]);
  await until("the new surface", () => script("return document.querySelectorAll('.timeline-layer-row').length > 0"));
}


async function asked_by(close, name) {
  await close();
  const text = await until("the question", question, 30000);
  if (name) {
    await painted(client);
    screen_png(join(screenshots, `${name}.png`));
  }
  return text;
}

const close_button = () => click(".app-window-controls .close");

try {
  const main = await start();

  await check("the close button asks about unsaved changes, and Cancel keeps the program running", async () => {
    await edit();
    const text = await asked_by(close_button, "close-question-en");
    assert.match(text, /Save the changes to Untitled QIRO Project\?/);
    assert.match(text, /Don't Save/);
    await answer(CANCEL);
    await until("the question to go", async () => (await question()) === null);
    assert.equal(await host_answers(), true);
    assert.equal(ended(), false);
    assert.equal(await script("return document.querySelectorAll('.timeline-layer-row').length > 0"), true);
  });

  await check("the window manager's close asks too", async () => {
    // openbox closes the active window on Alt+F4; a key lost on a loaded
    // machine is pressed again (a second request while asking is the same one).
    await until("the question", async () => {
      xdotool("windowactivate", "--sync", main);
      xdotool("key", "--clearmodifiers", "alt+F4");
      return until("the question after the key", question, 3000).catch(() => null);
    }, 60000);
    await answer(CANCEL);
    await until("the question to go", async () => (await question()) === null);
    assert.equal(await host_answers(), true);
    assert.equal(ended(), false);
  });

  await check("in Korean the question is asked in Korean", async () => {
    await script(`localStorage.setItem("qiro.locale", "ko"); localStorage.setItem("qiro.locale.preference", "1"); location.reload(); return true`);
    await until("the Korean editor", () =>
      script("return document.querySelector('main.workspace-grid')?.getAttribute('aria-label') === 'QIRO 편집기' && !document.getElementById('startup-splash')"), 120000);
    await edit();
    const text = await asked_by(close_button, "close-question-ko");
    assert.match(text, /변경 사항을 저장할까요\?/);
    assert.match(text, /저장 안 함/);
    await answer(CANCEL);
    await until("the question to go", async () => (await question()) === null);
    assert.equal(ended(), false);
  });

  await check("Save writes the project through the save dialog, then the program ends", async () => {
    const path = join(shows, "before closing.qiro");
    await through_file_dialog(main, async () => {
      await asked_by(close_button);
      await answer(SAVE);
    }, join(shows, "before closing"), { saving: true });
    await until("the program's end", ended, 60000);
    assert.equal(readFileSync(status, "utf8").trim(), "0");
    assert.equal(saved(path).surfaces.length, 1);
  });
  await client.closeSession(5000);

  await check("Don't Save ends the program and writes nothing", async () => {
    await start();
    await edit();
    await asked_by(close_button);
    // The click's own answer may be lost with the window: the program's end is the answer.
    await answer(DISCARD).catch(() => {});
    await until("the program's end", ended, 60000);
    assert.equal(readFileSync(status, "utf8").trim(), "0");
    assert.deepEqual(readdirSync(shows), ["before closing.qiro"]);
  });
  await client.closeSession(5000);

  await check("a saved project closes at once", async () => {
    const window = await start();
    await edit();
    const path = join(shows, "saved show.qiro");
    await through_file_dialog(window, () => client.pressKeys(["\uE009", "s"]), join(shows, "saved show"), { saving: true });
    await until("the saved file", () => existsSync(path));
    await close_button().catch(() => {});
    await until("the program's end", ended, 60000);
    assert.equal(readFileSync(status, "utf8").trim(), "0");
    assert.equal(saved(path).surfaces.length, 1);
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${passed.length} end-to-end checks passed`);
