// Editor workflows driven as a user drives them: real pointer moves, presses
// and keys from xdotool on the real program's window. The project holds two
// text surfaces, "Short Surface" (3 s, its sequence active) and "Long
// Surface" (6 s). Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY,
// QIRO_SCREENSHOT_DIR, QIRO_E2E_PROJECT.
import assert from "node:assert/strict";
import { join } from "node:path";

import { xdotool } from "./lib/file_dialog.mjs";
import { x_pointer } from "./lib/x_pointer.mjs";
import { screen_png } from "./lib/x_screen.mjs";
import { checkList, click_when_shown, painted, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const { screen_point, click_for, drag } = x_pointer(client);
const { check: strict_check, passed } = checkList();
// Each workflow is tried even when one before it failed; the run fails at the end.
const failed = [];
const check = (name, body) =>
  strict_check(name, body).catch((error) => {
    failed.push(name);
    console.log(`not ok - ${name}: ${error.message}`);
  });
const screenshots = process.env.QIRO_SCREENSHOT_DIR;
const projectPath = process.env.QIRO_E2E_PROJECT;

const shot = async (name) => {
  await painted(client, 500);
  screen_png(join(screenshots, `${name}.png`));
};

// The play button's labels since the page was loaded, in order: a playback
// shorter than a busy page's answer to one reading is still seen.
const play_labels = () =>
  script(`if (!window.__e2ePlayLabels) {
            const labels = window.__e2ePlayLabels = [];
            const note = () => {
              const label = document.querySelector(".preview-play-button")?.getAttribute("aria-label") ?? null;
              if (label !== labels.at(-1)) labels.push(label);
            };
            new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-label"] });
            note();
          }
          return window.__e2ePlayLabels;`);
// The timeline's playhead in seconds, from where it is drawn.
const playhead = () =>
  script(`const head = document.querySelector('.timeline-playhead-head');
          const pps = Number(document.querySelector('.timeline')?.dataset.pixelsPerSecond || 12);
          return head ? (parseFloat(head.style.left) - 140) / pps : null;`);
const row_names = () => script("return [...document.querySelectorAll('.timeline-layer-row .timeline-layer-name')].map((e) => e.textContent)");

// Play from the start and wait until the button reads "Play" again.
async function plays_to_its_end(name) {
  await click_for('button[aria-label="Move to beginning"]', null, "the playhead at 0", async () => (await playhead()) === 0);
  const before = (await play_labels()).length;
  const since = async () => (await play_labels()).slice(before);
  await click_for(".preview-play-button", null, "playback to start", async () => (await since()).includes("Pause"));
  await shot(`${name}-playing`);
  await until("playback to end by itself", async () => {
    const labels = await since();
    return labels.slice(labels.indexOf("Pause")).includes("Play");
  }, 60000);
  await shot(`${name}-ended`);
  return playhead();
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  const editor = () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')");
  await until("the editor", editor, 120000);
  // The project comes in through the recent list of the File menu.
  await script(
    `localStorage.setItem("qiro.recentProjects.v1", JSON.stringify([{ id: arguments[0], name: "Two Surfaces", path: arguments[0], updatedAt: Date.now() }]));
     window.__beforeReload = true;
     location.reload();`,
    [projectPath],
  );
  await until("the editor again", async () => (await script("return window.__beforeReload === undefined")) && (await editor()), 120000);
  // The reloaded page's start-up splash covers the menu until the editor is ready.
  await click_when_shown(client, ".app-menu-title", "File");
  await until("the File menu open", () => script("return document.querySelector('.app-menu-title[aria-expanded=\"true\"]')?.textContent === 'File'"));
  await click_when_shown(client, '[role="menuitem"]', "Two Surfaces");
  await until("the all-surface timeline", async () => (await row_names()).length === 2);
  await click_when_shown(client, ".inspector-float-toggle");
  await shot("opened");

  await check("a font dropped on a surface's row goes into that surface's own sequence", async () => {
    await click_when_shown(client, '[role="tab"][data-tab="text"]');
    const card = await screen_point(".text-preset-card");
    const lane = await screen_point('.timeline-layer-row:has(.timeline-layer-name[title="Long Surface"]) .clip-lane', null, { fx: 0, dx: 4, free: false });
    await drag(card, lane);
    // The surface is selected: the timeline shows its sequence with the text on a layer of its own.
    await until("the long surface's sequence", async () => (await row_names()).length === 2 && !(await row_names()).includes("Short Surface"));
    await shot("font-dropped-on-row");
    const clips = await script("return [...document.querySelectorAll('.timeline-clip .timeline-clip-name')].map((e) => e.textContent)");
    assert.deepEqual(clips.sort(), ["Long", "Text"]);
  });

  await check("a media card dropped on the add row with a surface selected fills the inspector and is highlighted", async () => {
    await click_when_shown(client, '[role="tab"][data-tab="media"]');
    const card = await screen_point('[data-media-item-id]', "Short Wall");
    const addRow = await screen_point(".timeline-add-row", null, { fx: 0, dx: 150, free: false });
    await drag(card, addRow);
    await until("the new clip highlighted", () =>
      script("return [...document.querySelectorAll('.timeline-clip.selected .timeline-clip-name')].some((e) => e.textContent === 'Short Wall')"),
    );
    await until("the clip's controls and Info", () =>
      script("return !!document.querySelector('.inspector .clip-inspector') && !!document.querySelector('.inspector .inspector-info-section')"),
    );
    await shot("card-dropped-on-add-row");
  });

  await check("the active sequence played to its end stops there, the longer one first", async () => {
    xdotool("key", "ctrl+a");
    await until("the sequence selected", () => script("return document.querySelectorAll('.timeline-layer-row').length === 3"));
    const end = await plays_to_its_end("long");
    assert.ok(end >= 6 && end <= 6.5, `stopped at ${end}`);
  });

  await check("the shorter sequence stops at its own end and starts again from its beginning", async () => {
    await click_when_shown(client, '[role="tab"][data-tab="media"]');
    const card = await screen_point('[data-media-item-id]', "Short Wall");
    xdotool("mousemove", "--sync", String(card.x), String(card.y));
    xdotool("click", "--repeat", "2", "--delay", "80", "1");
    await until("the short sequence", async () => (await row_names()).length === 1);
    xdotool("key", "ctrl+a");
    const end = await plays_to_its_end("short");
    assert.ok(Math.abs(end - 3) < 0.05, `stopped at ${end}`);
    const again = await plays_to_its_end("short-again");
    assert.ok(Math.abs(again - 3) < 0.05, `stopped again at ${again}`);
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${passed.length} end-to-end checks passed`);
if (failed.length > 0) {
  console.log(`${failed.length} failed`);
  process.exit(1);
}
