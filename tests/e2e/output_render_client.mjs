// Drives the real program through WebKitWebDriver: with the native engine
// off, a project opened in the editor shows through the output button's
// window, drawn by the script renderer (the pixel comes from the X screen),
// and Cache All bakes on the script road an MP4 whose every frame shows the
// colour of its time, also for an output drawn at 240p. A bake folder on a
// small file system of its own (mounted here, so this needs root) that is
// full from the start, or fills during the bake, fails with the system's
// reason. Environment:
// QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_E2E_WORK; QIRO_SCREENSHOTS (a
// folder) for pictures of the screen.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

import { close_without_saving } from "./lib/close_unsaved.mjs";
import { screen_pixel, screen_png } from "./lib/x_screen.mjs";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const work = process.env.QIRO_E2E_WORK;
const { script } = client;
const { check, passed: checks } = checkList();

const BAKE_SIZE = [1920, 1080];

// The shows' project files, made by the same module as the browser test's:
// all red, and for the bake 2.0-2.2 s at 30 fps, three red frames then three blue.
async function show_texts() {
  const code = await bundle_for_page(new URL("../../ui/tests/e2e/output_show.ts", import.meta.url).pathname, "OutputShow");
  const shows = new Function(`${code}; return OutputShow;`)();
  const bake = (name, quality) => {
    const show = JSON.parse(shows.show_text(name, [[2, 0.09, "#ff0000"], [2.09, 0.2, "#0000ff"]]));
    show.project.allSurfaceOutPoint = 2.2;
    if (quality) show.project.outputs[0].renderQuality = quality;
    return JSON.stringify(show);
  };
  return {
    render: shows.show_text("output render", [[0, 10, "#ff0000"]]),
    bake: bake("output bake"),
    bake240: bake("output bake 240p", "240p"),
    full: bake("full_disk"),
    filling: noise_show(JSON.parse(bake("filling_disk"))),
  };
}

// The show with its text replaced by a still of noise, 2 s of it: frames that
// no encoder can make small.
function noise_show(show) {
  const noise = join(process.env.HOME, "noise.png");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "nullsrc=s=1920x1080,geq=random(1)*255:random(2)*255:random(3)*255", "-frames:v", "1", noise]);
  const project = show.project;
  project.mediaItems.push({ id: "noise", type: "image", name: "noise.png", path: noise, nativeOptimizedKind: "none", width: 1920, height: 1080, hasVideo: true, hasAudio: false });
  const layer = project.sequences[0].videoLayers[0];
  const [first] = layer.clips;
  layer.clips = [{ id: "noise-clip", type: "image", mediaItemId: "noise", name: "noise.png", start: 0, duration: 10, sourceIn: 0, selected: false, transform: first.transform }];
  project.allSurfaceOutPoint = 4;
  return JSON.stringify(show);
}

// The editor's page as WebDriver draws it (the output window covers the screen).
async function page_png(path) {
  writeFileSync(path, Buffer.from(await client.call("GET", `/session/${client.session}/screenshot`), "base64"));
}

// The bake folder of the show's output, on a file system of `kilobytes` of
// its own; answers the function that takes it away again.
function small_disk_for(showText, kilobytes) {
  const { project } = JSON.parse(showText);
  const folder = join(process.env.HOME, ".local/share/com.qiro.app/output-bakes", project.id, project.outputs[0].id);
  mkdirSync(folder, { recursive: true });
  execFileSync("mount", ["-t", "tmpfs", "-o", `size=${kilobytes}k`, "tmpfs", folder]);
  return () => execFileSync("umount", ["-l", folder]);
}

async function open_project(name, text) {
  await script(
    `const input = document.querySelector('input[data-file-input="project"]');
     const files = new DataTransfer();
     files.items.add(new File([arguments[0]], arguments[1], { type: "application/json" }));
     input.files = files.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     return true;`,
    [text, name],
  );
}

function videos_below(dir) {
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, String(name)))
    .filter((path) => path.endsWith(".mp4") && statSync(path).isFile());
}

// The centre pixel of every frame, decoded by ffmpeg.
function centre_pixels(path) {
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-i", path, "-vf", `crop=2:2:${BAKE_SIZE[0] / 2}:${BAKE_SIZE[1] / 2}`, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]);
  const frames = [];
  for (let at = 0; at + 12 <= bytes.length; at += 12) frames.push([...bytes.subarray(at, at + 3)]);
  return frames;
}

const near = (rgb, wanted) => rgb.every((value, i) => Math.abs(value - wanted[i]) <= 48);
const shots = process.env.QIRO_SCREENSHOTS;

function video_size(path) {
  return execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", path]).toString().trim();
}

// Cache All on the open project; answers the bake's end: its status class and the error shown.
async function cache_all() {
  await client.clickElement("#left-tab-projection");
  await until("the Cache All button", () => script("const b = document.querySelector('.projection-selection-list .library-list-text-button'); return !!b && !b.disabled"), 30000);
  await client.clickElement(".projection-selection-list .library-list-text-button");
  let status;
  await until("the bake's end", async () => {
    status = await script("const s = document.querySelector('.output-bake-status'); const e = document.querySelector('.output-bake-error'); return [s?.className ?? '', e?.textContent ?? ''];");
    return /output-bake-status-(ready|failed|cancelled)/.test(status[0]);
  }, 180000);
  return status;
}

// Cache All on the open project; answers the MP4 it wrote (the one not in `known`).
async function bake_all(known) {
  const status = await cache_all();
  assert.match(status[0], /output-bake-status-ready/, `the bake ended ${status.join(": ")}`);
  const videos = videos_below(process.env.HOME).filter((path) => !known.includes(path));
  assert.equal(videos.length, 1, videos.join(", "));
  return videos[0];
}

// Six frames at the bake's size: three red, then three blue.
function assert_baked_show(path) {
  assert.equal(video_size(path), BAKE_SIZE.join(","));
  const frames = centre_pixels(path);
  assert.equal(frames.length, 6, JSON.stringify(frames));
  frames.forEach((rgb, index) => {
    const wanted = index < 3 ? [255, 0, 0] : [0, 0, 255];
    assert.ok(near(rgb, wanted), `frame ${index}: ${rgb}, wanted about ${wanted}`);
  });
}

try {
  const texts = await show_texts();
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]')"), 60000);
  await script("localStorage.setItem('qiro.useNativeEngine', '0'); return true");
  // WebDriver's refresh returns once the new page has loaded.
  await client.call("POST", `/session/${client.session}/refresh`, {});
  await until("the editor again", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]') && !document.getElementById('startup-splash')"), 60000);

  await check("the output button's window shows the project, drawn by the script renderer", async () => {
    await open_project("show.qiro", texts.render);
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
    if (shots) screen_png(join(shots, "output-window.png"));
  });

  const baked = [];
  await check("Cache All bakes the output on the script road into an MP4 of the project's pictures", async () => {
    await open_project("bake.qiro", texts.bake);
    baked.push(await bake_all(baked));
    assert_baked_show(baked[0]);
  });

  // The output is drawn at 240p; its frames keep the bake's size, which the encoder was opened at.
  await check("an output at 240p bakes at its full frame size", async () => {
    await open_project("bake240.qiro", texts.bake240);
    baked.push(await bake_all(baked));
    assert_baked_show(baked[1]);
    if (shots) screen_png(join(shots, "editor-baked-240p.png"));
  });

  // Cache All with the show's bake folder on a file system of its own; answers the error shown.
  const bake_on_small_disk = async (name, text, kilobytes) => {
    const unmount = small_disk_for(text, kilobytes);
    try {
      await open_project(`${name}.qiro`, text);
      const [status, error] = await cache_all();
      assert.match(status, /output-bake-status-failed/);
      if (shots) await page_png(join(shots, `editor-bake-${name}.png`));
      return error;
    } finally {
      unmount();
    }
  };

  // One block: the manifest takes it.
  await check("a bake folder with no room left fails before its first frame, with the system's reason", async () => {
    const error = await bake_on_small_disk("no-room", texts.full, 4);
    assert.match(error, /failed to write to output bake folder: No space left on device \(os error 28\)/);
  });

  await check("a bake folder that fills during the bake fails with ffmpeg's reason, not a broken pipe", async () => {
    const error = await bake_on_small_disk("disk-filled", texts.filling, 1024);
    assert.match(error, /The video encoder stopped: .*No space left on device/);
    assert.doesNotMatch(error, /Broken pipe/);
  });

  // The bakes wrote their records into the project, which is not saved: closing asks first.
  await check("closing the main window asks about the unsaved bakes, and Don't Save ends the program cleanly", async () => {
    await close_without_saving(client, work);
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
