// Drives the real program through WebKitWebDriver: with the native engine
// off, a project opened in the editor shows through the output button's
// window, drawn by the script renderer; the pixel comes from the X screen.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_E2E_WORK.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const work = process.env.QIRO_E2E_WORK;
const { script } = client;
const { check, passed: checks } = checkList();

// The show's project file, made by the same module as the browser test's.
async function show_text() {
  const code = await bundle_for_page(new URL("../../ui/tests/e2e/output_show.ts", import.meta.url).pathname, "OutputShow");
  const shows = new Function(`${code}; return OutputShow;`)();
  return shows.show_text("output render", [[0, 10, "#ff0000"]]);
}

// The colour of one screen pixel (without the pointer drawn over it).
function screen_pixel(x, y) {
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1x1", "-i", `${process.env.DISPLAY}+${x},${y}`,
    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]);
  return [...bytes.subarray(0, 3)];
}

try {
  const text = await show_text();
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]')"), 60000);
  await script("localStorage.setItem('qiro.useNativeEngine', '0'); return true");
  // WebDriver's refresh returns once the new page has loaded.
  await client.call("POST", `/session/${client.session}/refresh`, {});
  await until("the editor again", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]') && !document.getElementById('startup-splash')"), 60000);

  await check("the output button's window shows the project, drawn by the script renderer", async () => {
    await script(
      `const input = document.querySelector('input[data-file-input="project"]');
       const files = new DataTransfer();
       files.items.add(new File([arguments[0]], "show.qiro", { type: "application/json" }));
       input.files = files.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));
       return true;`,
      [text],
    );
    await until("the output button", () => script("const b = document.querySelector('.app-output-button'); return !!b && !b.disabled"));
    await client.clickElement(".app-output-button");
    await until("the output button's open state", () => script("return document.querySelector('.app-output-button').getAttribute('aria-pressed') === 'true'"));
    let last;
    await until("red at the screen's centre", () => {
      last = screen_pixel(960, 540);
      return last[0] > 200 && last[1] < 60 && last[2] < 60;
    }, 60000).catch((error) => {
      throw new Error(`${error.message}: the centre is ${last}`);
    });
  });

  await check("closing the main window ends the program cleanly", async () => {
    await script("window.__QIRO_HOST__.window.close(); return true").catch(() => {});
    await until("the program's end", () => existsSync(`${work}/qiro.status`), 60000);
    assert.equal(readFileSync(`${work}/qiro.status`, "utf8").trim(), "0");
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
