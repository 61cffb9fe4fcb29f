// Drives the real program: Import Media... opens the GTK open dialog, which
// xdotool answers with the clip's path; the card then goes onto a surface and
// the background work makes its proxy and HAP version.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_E2E_CLIP, QIRO_E2E_DATA
// (the program's local-data folder).
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { basename, join } from "node:path";

import { active_window } from "./lib/file_dialog.mjs";
import { drag_card_to_preview, import_through_dialog } from "./lib/media_panel.mjs";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, openSession, closeSession } = client;
const { check } = checkList();
const clip = process.env.QIRO_E2E_CLIP;
const data = process.env.QIRO_E2E_DATA;
const card = `.media-item[aria-label="${basename(clip)}"]`;

const files_in = (folder) => (existsSync(join(data, folder)) ? readdirSync(join(data, folder)).filter((name) => !name.startsWith(".partial-")) : []);

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  // The page's warnings say why a background job failed.
  await script('window.__warnings = []; const warn = console.warn; console.warn = (...args) => { window.__warnings.push(args.map(String).join(" ")); warn(...args); }; return true;');

  await check("the media panel is shown once the start-up work is done", async () => {
    await until("the media panel", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);
  });

  await check("Import Media... opens the desktop dialog, and the clip chosen by its path becomes a card", async () => {
    await import_through_dialog(script, active_window(), clip);
    await until("the clip's card", () => script(`return !!document.querySelector(${JSON.stringify(card)})`), 30000);
    const title = await script(`return document.querySelector(${JSON.stringify(card)}).title`);
    assert.equal(title, `${basename(clip)}\nVideo · 2s · 640x360`);
  });

  await check("dragged onto the preview, the clip gets its proxy and HAP version in the background", async () => {
    await drag_card_to_preview(script, card);
    await until("the proxy and the HAP version", () =>
      script(`const c = document.querySelector(${JSON.stringify(card)});
        return c.dataset.proxyStatus === "ready" && c.dataset.hapStatus === "available" && !!c.querySelector(".media-hap-pill");`), 240000);
    assert.ok(files_in("video-proxies").some((name) => name.endsWith("-standard-240p.mp4")), files_in("video-proxies").join(", "));
    assert.ok(files_in("video-proxies").some((name) => name.endsWith("-editor-standard-240p.webm")));
    assert.ok(files_in("native-optimized").some((name) => name.endsWith("-optimized.mov")));
    await until("the thumbnail", () => script(`return !!document.querySelector(${JSON.stringify(card)} + " img.media-thumb-image")`), 30000);
  });
} catch (error) {
  // What the cards said when it failed.
  const cards = await script("return [...document.querySelectorAll('.media-item')].map((c) => ({ name: c.getAttribute('aria-label'), ...c.dataset }))").catch(() => []);
  console.error(JSON.stringify(cards));
  console.error(JSON.stringify(await script("return window.__warnings ?? []").catch(() => [])));
  throw error;
} finally {
  await closeSession();
}
