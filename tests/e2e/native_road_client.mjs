// Drives the real program: shows opened through the open dialog, the output
// button, and the engine's diagnostics, which time a present only when it
// draws into a window. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY,
// QIRO_E2E_CLIP (10 s, red), QIRO_E2E_SHOWS (a folder for the
// project files); QIRO_SCREENSHOTS (a folder) for pictures of the screen.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

import { active_window, through_file_dialog } from "./lib/file_dialog.mjs";
import { screen_pixel, screen_png } from "./lib/x_screen.mjs";
import { checkList, click_when_shown, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, asyncScript } = client;
const { check, passed: checks } = checkList();
const clip = process.env.QIRO_E2E_CLIP;
const shows = process.env.QIRO_E2E_SHOWS;
const shots = process.env.QIRO_SCREENSHOTS;
const missing = join(shows, "gone.mp4");
const card = `.media-item[aria-label="${basename(clip)}"]`;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const diagnostics = async () =>
  JSON.parse(await asyncScript(`const done = arguments[arguments.length - 1];
    window.__QIRO_HOST__.invoke("get_native_diagnostics", {}).then((d) => done(JSON.stringify(d)), (e) => done(JSON.stringify({ error: String(e) })));`));
const red_at_centre = () => {
  const [r, g, b] = screen_pixel(960, 540);
  return r > 200 && g < 60 && b < 60;
};
// The centre's colour on each road: the engine's and the page's show the same.
const centres = {};
const note = () => script("return document.querySelector('.projection-native-road-note')?.textContent ?? null");
const output_open = () => script("return document.querySelector('.app-output-button').getAttribute('aria-pressed') === 'true'");

async function write_shows() {
  const code = await bundle_for_page(new URL("../../ui/tests/e2e/output_show.ts", import.meta.url).pathname, "OutputShow");
  const { video_show_text } = new Function(`${code}; return OutputShow;`)();
  const video = { path: clip, duration: 10 };
  writeFileSync(join(shows, "spare.qiro"), video_show_text("spare", video, { path: missing }));
  writeFileSync(join(shows, "blocked.qiro"), video_show_text("blocked", video, { path: missing }, true));
}

// File > Open through the real dialog; a show left unsaved is not kept.
async function open_show(main, name, { hap = true } = {}) {
  const since = Date.now() - 1000;
  await through_file_dialog(main, async () => {
    await client.clickElement(".app-menu-title", "File");
    await click_when_shown(client, "[role=menuitem]", "Open");
    // The show before may ask first: its HAP versions count as changes.
    const asked = await until("the question or the dialog", async () => (await script("return !!document.querySelector('.unsaved-changes-dialog')")) || active_window() !== main, 10000).catch(() => false);
    if (asked === true && (await script("return !!document.querySelector('.unsaved-changes-dialog')"))) {
      await client.clickElement(".unsaved-changes-dialog .dialog-footer button:nth-child(1)");
    }
  }, join(shows, name));
  await until(`${name} open`, async () => {
    return script(
      `const [path, since] = arguments;
       const recent = JSON.parse(localStorage.getItem("qiro.recentProjects.v1") || "[]");
       return recent.some((entry) => entry.path === path && entry.updatedAt >= since);`,
      [join(shows, name), since],
    );
  }, 60000);
  if (hap) await until("the clip's HAP version", () => script(`return document.querySelector(${JSON.stringify(card)})?.dataset.hapStatus === "available"`), 240000);
  await click_when_shown(client, "#left-tab-projection");
}

async function toggle_output(open) {
  await client.clickElement(".app-output-button");
  await until(`the output ${open ? "open" : "closed"}`, async () => (await output_open()) === open, 30000);
}

try {
  await write_shows();
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);
  const main = active_window();

  await check("a missing clip in a sequence on no surface leaves the output window to the engine", async () => {
    await open_show(main, "spare.qiro");
    assert.equal(await note(), null);
    await toggle_output(true);
    let last;
    await until("the engine presenting into the window", async () => {
      last = await diagnostics();
      return last.maxPresentTimeMs > 0 && red_at_centre();
    }, 60000).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify({ present: last?.maxPresentTimeMs, rendered: last?.renderedFrames, centre: screen_pixel(960, 540) })}`);
    });
    centres.engine = screen_pixel(960, 540);
    if (shots) screen_png(join(shots, "native-road-spare.png"));
    await toggle_output(false);
  });

  await check("the same clip on the shown sequence is named in the outputs list, and the page draws the window", async () => {
    await open_show(main, "blocked.qiro", { hap: false });
    await until("the note", async () => (await note()) === `Output windows use the page's render: "gone.mp4" is missing.`, 60000);
    await toggle_output(true);
    await until("red at the screen's centre", red_at_centre, 60000);
    // The engine presents into no window meanwhile.
    for (let i = 0; i < 5; i += 1) {
      assert.equal((await diagnostics()).presentTimeMs, 0);
      await pause(200);
    }
    centres.page = screen_pixel(960, 540);
    const apart = Math.max(...centres.engine.map((level, i) => Math.abs(level - centres.page[i])));
    assert.ok(apart <= 3, `the engine shows ${centres.engine}, the page ${centres.page}`);
    if (shots) screen_png(join(shots, "native-road-blocked.png"));
    await toggle_output(false);
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
