// Drives the real program with a failing ffprobe: Import Media... through
// the GTK open dialog, the clip becomes a card from the webview's reading,
// and one notice tells of ffprobe's failure. Environment: QIRO_E2E_DRIVER,
// QIRO_E2E_BINARY, QIRO_E2E_CLIP, QIRO_SCREENSHOT_DIR.
import assert from "node:assert/strict";
import { basename, join } from "node:path";

import { active_window } from "./lib/file_dialog.mjs";
import { import_through_dialog } from "./lib/media_panel.mjs";
import { screen_png } from "./lib/x_screen.mjs";
import { checkList, painted, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, openSession, closeSession } = client;
const { check } = checkList();
const clip = process.env.QIRO_E2E_CLIP;
const card = `.media-item[aria-label="${basename(clip)}"]`;

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  await until("the media panel", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);

  await check("the clip is imported from the webview's reading and ffprobe's failure is told once", async () => {
    await import_through_dialog(script, active_window(), clip);
    await until("the clip's card", () => script(`return !!document.querySelector(${JSON.stringify(card)})`), 30000);
    const title = await script(`return document.querySelector(${JSON.stringify(card)}).title`);
    assert.equal(title, `${basename(clip)}\nVideo · 2s · 640x360`);
    const notices = await until("the notice", () =>
      script("const n = [...document.querySelectorAll('.media-import-refusal')].map((e) => e.textContent); return n.length ? n : null;"),
    );
    assert.equal(notices.length, 1);
    assert.match(notices[0], /ffprobe failed/);
    // The first file ffprobe failed on is named: a preset read at start-up, or the clip.
    assert.match(notices[0], /ffprobe could not read /);
    await painted(client);
    screen_png(join(process.env.QIRO_SCREENSHOT_DIR, "probe-failed-notice.png"));
  });
} finally {
  await closeSession();
}
