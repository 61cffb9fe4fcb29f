// Drives the real program on media outside the home folder: each file is
// chosen in the GTK open dialog, the clip plays in the source viewer, the
// project is saved, and in a new run File > Open brings it back with its
// media loading. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY,
// QIRO_E2E_MEDIA (the folder outside $HOME), QIRO_E2E_PROJECT (where the
// project is saved), QIRO_E2E_SCREENSHOTS (optional folder for PNGs).
import assert from "node:assert/strict";
import { join } from "node:path";

import { active_window, through_file_dialog } from "./lib/file_dialog.mjs";
import { import_through_dialog } from "./lib/media_panel.mjs";
import { checkList, save_page_screenshot, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, asyncScript, openSession, closeSession } = client;
const { check } = checkList();
const media = process.env.QIRO_E2E_MEDIA;
const project = process.env.QIRO_E2E_PROJECT;
const shots = process.env.QIRO_E2E_SCREENSHOTS;
const card = (name) => `.media-item[aria-label="${name}"]`;

const screenshot = (name) => save_page_screenshot(client, shots, name);

async function click(selector, text = null) {
  await until(`${selector} ${text ?? ""}`, () =>
    script(
      `const [selector, text] = arguments;
       return [...document.querySelectorAll(selector)].some((e) => text === null || e.textContent.trim() === text);`,
      [selector, text],
    ),
  );
  // The library may hold the preset media too: the card is brought into view.
  await script(
    `const [selector, text] = arguments;
     [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent.trim() === text).scrollIntoView({ block: "center" });`,
    [selector, text],
  );
  await client.clickElement(selector, text);
}

async function editor_ready() {
  await until("the editor", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);
}

// How the asset server answers the page for a file.
const asset_status = (path) =>
  asyncScript(
    `const [path, done] = arguments;
     fetch(window.__QIRO_HOST__.assetUrl(path), { method: "HEAD" }).then((r) => done(r.status), (e) => done(String(e)));`,
    [path],
  );

// The loaded thumbnails: the clip's captured frame and the image itself.
async function thumbnails_load() {
  await until("the clip's thumbnail", () => script(`return !!document.querySelector(${JSON.stringify(card("clip.mp4") + " img.media-thumb-image")})`), 60000);
  await until("the image", () =>
    script(`const image = document.querySelector(${JSON.stringify(card("still.png") + " img.media-thumb-image")});
      return !!image && image.complete && image.naturalWidth === 160;`), 30000);
  assert.equal(await script(`return document.querySelectorAll(".media-thumb-unloadable").length`), 0);
}

// Selects the clip and plays it in the source viewer until it has played a moment.
async function plays_in_source_viewer() {
  await click(card("clip.mp4"));
  await until("the source viewer", () => script("return !!document.querySelector('.source-video-element')"), 60000);
  const state = await asyncScript(
    `const done = arguments[0];
     const video = document.querySelector(".source-video-element");
     const report = () => done({ error: video.error ? video.error.code : null, readyState: video.readyState, time: video.currentTime, width: video.videoWidth });
     video.muted = true;
     // Reported once it has played past 0.3 s, or as it stands after 20 s.
     const played = () => video.currentTime > 0.3 && report();
     const start = () => video.play().then(() => { video.addEventListener("timeupdate", played); setTimeout(report, 20000); played(); }, () => report());
     if (video.readyState >= 2) start();
     else { video.addEventListener("canplay", start, { once: true }); video.addEventListener("error", report, { once: true }); }`,
  );
  assert.equal(state.error, null, JSON.stringify(state));
  assert.equal(state.width, 320, JSON.stringify(state));
  assert.ok(state.time > 0.3, JSON.stringify(state));
}

try {
  await openSession(process.env.QIRO_E2E_BINARY);
  await editor_ready();
  const main = active_window();

  await check("a clip and an image chosen outside the home folder get their thumbnails", async () => {
    await import_through_dialog(script, main, join(media, "clip.mp4"));
    await until("the clip's card", () => script(`return !!document.querySelector(${JSON.stringify(card("clip.mp4"))})`), 60000);
    await import_through_dialog(script, main, join(media, "still.png"));
    await thumbnails_load();
  });

  await check("only the chosen files are served: the file beside them is refused", async () => {
    assert.equal(await asset_status(join(media, "clip.mp4")), 200);
    assert.equal(await asset_status(join(media, "beside.png")), 403);
  });

  await check("the clip plays in the source viewer", async () => {
    await plays_in_source_viewer();
    await screenshot("outside-home-imported.png");
  });

  await check("the project is saved through the real save dialog", async () => {
    // Ctrl+Shift+S: Save As.
    await through_file_dialog(main, () => client.pressKeys(["\uE009", "\uE008", "s"]), project, { saving: true });
    await until("the saved project", () => script(`return JSON.parse(localStorage.getItem("qiro.recentProjects.v1") || "[]").some((e) => e.path === arguments[0])`, [project]), 30000);
  });
  await closeSession();

  // A new run: nothing of the first run's scope is left.
  await openSession(process.env.QIRO_E2E_BINARY);
  await editor_ready();
  const again = active_window();

  await check("opened again in a new run, the project's image and clip load and the clip plays", async () => {
    assert.equal(await asset_status(join(media, "still.png")), 403);
    await through_file_dialog(again, async () => {
      await click(".app-menu-title", "File");
      await click('[role="menuitem"]', "Open");
    }, project);
    await until("the opened project's cards", () => script(`return !!document.querySelector(${JSON.stringify(card("still.png"))})`), 60000);
    await thumbnails_load();
    await plays_in_source_viewer();
    assert.equal(await asset_status(join(media, "beside.png")), 403);
    await screenshot("outside-home-reopened.png");
  });
} catch (error) {
  const cards = await script("return [...document.querySelectorAll('.media-item')].map((c) => ({ name: c.getAttribute('aria-label'), title: c.title, html: c.querySelector('.media-thumb')?.innerHTML.slice(0, 200) }))").catch(() => []);
  console.error(JSON.stringify(cards));
  await screenshot("outside-home-failure.png").catch(() => {});
  throw error;
} finally {
  await closeSession();
}
