// The editor's drop-down lists as the real webview draws them: the settings
// dialog, the inspector, the transport's speed and the outputs' quality, each
// read back from the screen (dark, not the toolkit's pale grey on white) and
// kept as a screenshot, open and closed. Environment: QIRO_E2E_DRIVER,
// QIRO_E2E_BINARY, QIRO_SCREENSHOT_DIR.
import assert from "node:assert/strict";
import { join } from "node:path";

import { xdotool } from "./lib/file_dialog.mjs";
import { screen_changed_by, screen_png, screen_pixel } from "./lib/x_screen.mjs";
import { checkList, click_when_shown, painted, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, call } = client;
const { check, passed } = checkList();
const screenshots = process.env.QIRO_SCREENSHOT_DIR;

const click = (selector, text) => click_when_shown(client, selector, text);

// A point of the list's own background on the screen, above its text: the
// window's place plus the page's offset inside it (the window has no frame
// of its own).
async function on_screen(selector) {
  const box = await script(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    [selector],
  );
  const rect = await call("GET", `/session/${client.session}/window/rect`);
  const left = rect.x + box.left;
  const top = rect.y + box.top;
  return {
    x: Math.round(left + box.width / 2),
    y: Math.round(top + 3),
    middle: Math.round(top + box.height / 2),
    // the open list's second row, right of its text
    row: { x: Math.round(left + box.width - 10), y: Math.round(top + box.height + 34) },
  };
}

const brightness = ([r, g, b]) => (r + g + b) / 3;


// The list is shown dark where the page drew it, closed and then open
// (the toolkit draws the open list, below the field when there is room).
async function look_at(selector, name) {
  await until(selector, () => script("return !!document.querySelector(arguments[0])", [selector]));
  await painted(client);
  const at = await on_screen(selector);
  const pixel = screen_pixel(at.x, at.y);
  screen_png(join(screenshots, `${name}.png`));
  assert.ok(brightness(pixel) < 90, `${selector} is drawn dark: ${pixel}`);
  // A real press opens the toolkit's list, as the user's does: the screen
  // changes once it is drawn.
  xdotool("mousemove", String(at.x), String(at.middle));
  assert.ok(await screen_changed_by(() => xdotool("click", "1")), `the list of ${selector} did not open`);
  const row = screen_pixel(at.row.x, at.row.y);
  screen_png(join(screenshots, `${name}-open.png`));
  assert.ok(await screen_changed_by(() => xdotool("key", "Escape")), `the list of ${selector} did not close`);
  assert.ok(brightness(row) < 90, `the open list of ${selector} is drawn dark: ${row}`);
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
  // A surface with a text clip: the transport has a sequence, the inspector a font list.
  await click('[role="tab"][data-tab="text"]');
  await click(".text-preset-card");
  await client.pressKeys(["\uE007"]);
  await until("the text surface", () => script("return document.querySelectorAll('.timeline-layer-row').length > 0"));

  await check("the settings dialog's lists are dark", async () => {
    await click(".app-menu-title", "Edit");
    await click('[role="menuitem"]', "Settings...");
    await look_at(".settings-dialog select", "settings-select");
    await click(".settings-dialog .dialog-footer button", "Cancel");
  });

  await check("the transport's speed list is dark", async () => {
    await look_at(".preview-speed-select", "transport-speed-select");
  });

  await check("the inspector's lists are dark", async () => {
    await click(".inspector-float-toggle");
    // The text clip itself, on its surface's sequence.
    await click(".timeline-clip");
    await until("the clip's font list", () => script("return !!document.querySelector('.inspector select')"));
    await look_at(".inspector select", "inspector-select");
  });

  await check("the outputs' quality list is dark", async () => {
    await click('[role="tab"][data-tab="projection"]');
    await look_at(".projection-output-quality", "output-quality-select");
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${passed.length} end-to-end checks passed`);
