// Drives the real program through WebKitWebDriver: a project opened in the
// editor is baked on the script road (the native engine off), and every frame
// of the MP4 shows the colour its time has: three red frames, then three blue.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_E2E_WORK.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const { check, passed: checks } = checkList();
const SIZE = [1920, 1080];

// 2.0-2.2 s at 30 fps, from the module the browser tests use.
async function show_text() {
  const code = await bundle_for_page(new URL("../../ui/tests/e2e/output_show.ts", import.meta.url).pathname, "OutputShow");
  const shows = new Function(`${code}; return OutputShow;`)();
  const document = JSON.parse(shows.show_text("output bake", [[2, 0.09, "#ff0000"], [2.09, 0.2, "#0000ff"]]));
  document.project.allSurfaceOutPoint = 2.2;
  return JSON.stringify(document);
}

function videos_below(dir) {
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, String(name)))
    .filter((path) => path.endsWith(".mp4") && statSync(path).isFile());
}

// The centre pixel of every frame, decoded by ffmpeg.
function centre_pixels(path) {
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-i", path, "-vf", `crop=2:2:${SIZE[0] / 2}:${SIZE[1] / 2}`, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]);
  const frames = [];
  for (let at = 0; at + 12 <= bytes.length; at += 12) frames.push([...bytes.subarray(at, at + 3)]);
  return frames;
}

const near = (rgb, wanted) => rgb.every((value, i) => Math.abs(value - wanted[i]) <= 48);

try {
  const text = await show_text();
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]')"), 60000);
  await script("localStorage.setItem('qiro.useNativeEngine', '0'); return true");
  await client.call("POST", `/session/${client.session}/refresh`, {});
  await until("the editor again", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]') && !document.getElementById('startup-splash')"), 60000);

  await check("Cache All bakes the output on the script road into an MP4 of the project's pictures", async () => {
    await script(
      `const input = document.querySelector('input[data-file-input="project"]');
       const files = new DataTransfer();
       files.items.add(new File([arguments[0]], "bake.qiro", { type: "application/json" }));
       input.files = files.files;
       input.dispatchEvent(new Event("change", { bubbles: true }));
       return true;`,
      [text],
    );
    await client.clickElement("#left-tab-projection");
    await until("the Cache All button", () => script("const b = document.querySelector('.output-bake-panel .library-list-text-button'); return !!b && !b.disabled"), 30000);
    await client.clickElement(".output-bake-panel .library-list-text-button");
    let status;
    await until("the bake's end", async () => {
      status = await script("const s = document.querySelector('.output-bake-status'); const e = document.querySelector('.output-bake-error'); return [s?.className ?? '', e?.textContent ?? ''];");
      return /output-bake-status-(ready|failed|cancelled)/.test(status[0]);
    }, 180000);
    assert.match(status[0], /output-bake-status-ready/, `the bake ended ${status.join(": ")}`);
    const videos = videos_below(process.env.HOME ?? process.env.QIRO_E2E_WORK);
    assert.equal(videos.length, 1, videos.join(", "));
    const frames = centre_pixels(videos[0]);
    assert.equal(frames.length, 6, JSON.stringify(frames));
    frames.forEach((rgb, index) => {
      const wanted = index < 3 ? [255, 0, 0] : [0, 0, 255];
      assert.ok(near(rgb, wanted), `frame ${index}: ${rgb}, wanted about ${wanted}`);
    });
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
