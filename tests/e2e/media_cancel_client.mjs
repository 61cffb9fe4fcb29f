// Drives the real program: a long clip goes onto a surface, its proxy and
// HAP encodes start, and the media jobs' Cancel buttons stop them. An encode
// is seen as the ffmpeg process whose arguments name the clip and the cache
// folder it writes into. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY,
// QIRO_E2E_CLIP, QIRO_E2E_DATA (the program's local-data folder),
// QIRO_E2E_SCREENSHOTS (optional folder for PNGs).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { basename, join } from "node:path";

import { active_window } from "./lib/file_dialog.mjs";
import { drag_card_to_preview, import_through_dialog } from "./lib/media_panel.mjs";
import { checkList, save_page_screenshot, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, openSession, closeSession } = client;
const { check } = checkList();
const clip = process.env.QIRO_E2E_CLIP;
const data = process.env.QIRO_E2E_DATA;
const shots = process.env.QIRO_E2E_SCREENSHOTS;
const card = `.media-item[aria-label="${basename(clip)}"]`;

const screenshot = (name) => save_page_screenshot(client, shots, name);

// The running ffmpeg processes that encode the clip into a cache folder.
function encodes(folder) {
  const lines = execFileSync("ps", ["-eo", "pid=,args="], { encoding: "utf8" }).split("\n");
  return lines.filter((line) => line.includes("ffmpeg") && line.includes(clip) && line.includes(`/${folder}/`)).map((line) => Number(line.trim().split(/\s+/)[0]));
}

const files_in = (folder) => (existsSync(join(data, folder)) ? readdirSync(join(data, folder)) : []);

const dropdown_text = () => script("return document.querySelector('.proxy-status-dropdown')?.textContent ?? ''");

async function open_dropdown() {
  if (await script("return !!document.querySelector('.proxy-status-dropdown')")) return;
  await client.clickElement(".proxy-status-pill");
  await until("the jobs' drop-down", () => script("return !!document.querySelector('.proxy-status-dropdown')"));
}

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);

  await check("the clip on a surface starts its proxy and HAP encodes", async () => {
    await import_through_dialog(script, active_window(), clip);
    await until("the clip's card", () => script(`return !!document.querySelector(${JSON.stringify(card)})`), 60000);
    await drag_card_to_preview(script, card);
    await until("a proxy encode", () => encodes("video-proxies").length > 0, 120000);
    await until("a HAP conversion", () => encodes("native-optimized").length > 0, 120000);
  });

  await check("Cancel proxy jobs stops the encode's ffmpeg, leaves no proxy file and holds the clip", async () => {
    await open_dropdown();
    await client.clickElement(".proxy-status-header .media-text-button");
    await screenshot("cancel-proxies-stopping.png");
    await until("no proxy encode running", () => encodes("video-proxies").length === 0, 60000);
    await until("the held clip", async () => (await dropdown_text()).includes("Proxies paused for 1 video"), 60000);
    // The job shows as stopping until the host has reaped ffmpeg and answered,
    // a moment after the process is gone.
    await until("the stopping job ended", async () => !(await dropdown_text()).includes("Stopping…"), 60000);
    assert.deepEqual(files_in("video-proxies"), []);
    await screenshot("cancel-proxies-held.png");
  });

  await check("the HAP conversion's cancel stops its ffmpeg and leaves no HAP file", async () => {
    await open_dropdown();
    await client.clickElement(".proxy-status-row .media-icon-button");
    await until("no HAP conversion running", () => encodes("native-optimized").length === 0, 60000);
    await until("the card back without a HAP version", () => script(`return document.querySelector(${JSON.stringify(card)}).dataset.hapStatus === "none"`), 60000);
    assert.deepEqual(files_in("native-optimized"), []);
  });

  await check("Resume queues the clip's proxies again, and they can be cancelled again", async () => {
    await open_dropdown();
    await client.clickElement(".proxy-status-held .media-text-button");
    await until("a proxy encode again", () => encodes("video-proxies").length > 0, 60000);
    await open_dropdown();
    await client.clickElement(".proxy-status-header .media-text-button");
    await until("no proxy encode running", () => encodes("video-proxies").length === 0, 60000);
    // The host removes the encode's partial file once it has reaped ffmpeg.
    await until("no proxy file left", () => files_in("video-proxies").length === 0, 60000);
  });
} catch (error) {
  console.error(await dropdown_text().catch(() => ""));
  await screenshot("cancel-failure.png").catch(() => {});
  throw error;
} finally {
  await closeSession();
  // Whatever happened, no encode of the clip is left behind.
  for (const pid of [...encodes("video-proxies"), ...encodes("native-optimized")]) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
}
