// Drives the real program: the engine switched off in the settings, a show
// opened through the open dialog, Cache All, and ffmpeg reading the frame
// number of every baked frame. Environment: QIRO_E2E_DRIVER,
// QIRO_E2E_BINARY, QIRO_E2E_CLIP (6 s at 30 fps, numbered), QIRO_E2E_SHOWS;
// QIRO_E2E_SCREENSHOTS (optional folder) keeps the baked MP4 when a frame is wrong.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

import { active_window, through_file_dialog } from "./lib/file_dialog.mjs";
import { frame_number } from "./lib/show_frames.mjs";
import { checkList, click_when_shown, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const { check, passed: checks } = checkList();
const shows = process.env.QIRO_E2E_SHOWS;
const screenshots = process.env.QIRO_E2E_SCREENSHOTS;
const FPS = 30;
const SOURCE_IN = 1;
const FRAMES = 60;

function baked_frame_numbers(path) {
  const [width, height] = [320, 180];
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-i", path, "-vf", `scale=${width}:${height}`, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
  const size = width * height * 3;
  const numbers = [];
  for (let offset = 0; offset + size <= bytes.length; offset += size) numbers.push(frame_number(bytes, width, height, { offset }));
  return numbers;
}

const baked_videos = () =>
  readdirSync(process.env.HOME, { recursive: true })
    .map((name) => join(process.env.HOME, String(name)))
    .filter((path) => path.includes("output-bakes") && path.endsWith(".mp4") && statSync(path).isFile());

try {
  const code = await bundle_for_page(new URL("../../ui/tests/e2e/output_show.ts", import.meta.url).pathname, "OutputShow");
  const { video_show_text } = new Function(`${code}; return OutputShow;`)();
  const show = JSON.parse(video_show_text("source in", { path: process.env.QIRO_E2E_CLIP, duration: 6, sourceIn: SOURCE_IN }, { path: process.env.QIRO_E2E_CLIP }));
  show.project.allSurfaceOutPoint = FRAMES / FPS;
  writeFileSync(join(shows, "source-in.qiro"), JSON.stringify(show));

  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);
  const main = active_window();

  await check("with the engine off, Cache All bakes every frame of a clip with a Source In as its own source frame", async () => {
    await client.clickElement(".app-menu-title", "Edit");
    await click_when_shown(client, "[role=menuitem]", "Settings...");
    await until("the settings", () => script("return !!document.querySelector('.settings-dialog')"));
    await script(`const select = [...document.querySelectorAll('.settings-dialog .settings-row')].find((row) => row.textContent.includes('Native Render')).querySelector('select');
      select.dataset.e2eNative = "1"; return true;`);
    await client.clickElement("select[data-e2e-native] option", "Off");
    await client.clickElement(".settings-dialog button[type=submit]");
    await until("the settings closed", () => script("return !document.querySelector('.settings-dialog')"));

    await through_file_dialog(main, async () => {
      await client.clickElement(".app-menu-title", "File");
      await click_when_shown(client, "[role=menuitem]", "Open");
    }, join(shows, "source-in.qiro"));
    await until("the show", () => script("return document.querySelectorAll('.timeline-clip-video').length > 0"), 60000);
    await click_when_shown(client, "#left-tab-projection");
    await until("Cache All", () => script("const b = document.querySelector('.projection-selection-list .library-list-text-button'); return !!b && !b.disabled"), 30000);
    await client.clickElement(".projection-selection-list .library-list-text-button", "Cache All");
    let status;
    await until("the bake's end", async () => {
      status = await script("const s = document.querySelector('.output-bake-status'); return [s?.className ?? '', document.querySelector('.output-bake-error')?.textContent ?? ''];");
      return /output-bake-status-(ready|failed|cancelled)/.test(status[0]);
    }, 400000);
    assert.match(status[0], /ready/, JSON.stringify(status));
    const [video] = baked_videos();
    assert.ok(video, "no baked video");
    const numbers = baked_frame_numbers(video);
    assert.equal(numbers.length, FRAMES, `${numbers.length} frames`);
    const wrong = numbers.map((n, i) => [i, n, SOURCE_IN * FPS + i]).filter(([, n, wanted]) => n !== wanted);
    // The home folder goes with the session: keep the video to look at its frames.
    if (wrong.length > 0 && screenshots) copyFileSync(video, join(screenshots, "script_bake_frames.mp4"));
    assert.deepEqual(wrong, [], "frames [index, shown, wanted]");
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
