// Drives the real program as a user would (the open dialog, clicks, keys)
// and reads the output window's pixels back from the X screen: the clip's
// frame number, in its 9 bars, must follow the editor's playhead, with the
// engine on and off. Then Cache All of two outputs while every core is kept
// busy, and ffmpeg reads the number of every baked frame.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (a wrapper recording the
// program's output and status in QIRO_E2E_WORK), QIRO_E2E_CLIP (15 s at
// 30 fps); QIRO_SCREENSHOTS (a folder) for pictures of the screen and the
// editor.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { basename, dirname, join } from "node:path";

import { active_window } from "./lib/file_dialog.mjs";
import { drag_card_to_preview, import_through_dialog } from "./lib/media_panel.mjs";
import { close_without_saving } from "./lib/close_unsaved.mjs";
import { screen_png, screen_stream } from "./lib/x_screen.mjs";
import { checkList, click_when_shown, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { call, script, asyncScript } = client;
const { check, passed: checks } = checkList();
const work = process.env.QIRO_E2E_WORK;
const clip = process.env.QIRO_E2E_CLIP;
const shots = process.env.QIRO_SCREENSHOTS;
const card = `.media-item[aria-label="${basename(clip)}"]`;
const FPS = 30;
const CLIP_FRAMES = 450;
const BITS = 9;
const BAKE_SECONDS = 2;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The frame number a picture of the clip shows (the clip filling the
// picture), or null when it shows no frame of it: the 9 bars must each be
// clearly white or black and the band below them blue.
function frame_number(bytes, width, height, offset = 0) {
  const at = (fx, fy) => {
    const i = offset + (Math.round(fy * height) * width + Math.round(fx * width)) * 3;
    return [bytes[i], bytes[i + 1], bytes[i + 2]];
  };
  const band = at(0.06, 0.75);
  if (!(band[2] > band[0] + 40 && band[2] > 90)) return null;
  let number = 0;
  for (let bit = 0; bit < BITS; bit += 1) {
    const [r, g, b] = at((bit + 0.5) / BITS, 0.2);
    const luma = (r + g + b) / 3;
    if (luma > 170) number += 2 ** bit;
    else if (luma > 80) return null;
  }
  return number;
}

// What the output window, full screen, shows now. The screen is read from
// one grabber for the whole run: a program started per reading takes over a
// second on a busy machine, too few readings for the clip.
let screen = null;
async function window_frame() {
  screen ??= screen_stream();
  return frame_number(await screen.next(), screen.width, screen.height);
}

// The editor's playhead, where the timeline draws it.
const editor_time = () => script(`const head = document.querySelector(".timeline-playhead");
  const pps = Number(document.querySelector(".timeline").dataset.pixelsPerSecond);
  return (parseFloat(head.style.left) - 140) / pps;`);
// The clip's start on the timeline, from its label ("counter 1.5s - 7.5s").
const clip_start = async () => Number((await script("return document.querySelector('.timeline-clip-video').getAttribute('aria-label')")).match(/ ([\d.]+)s - /)[1]);

// The window and the editor, side by side: the frame the window shows and
// the one at the editor's playhead.
async function sample() {
  const before = await editor_time();
  const frame = await window_frame();
  const after = await editor_time();
  const start = await clip_start();
  return { frame, editor: ((before + after) / 2 - start) * FPS };
}
const near_editor = ({ frame, editor }, slack) => frame !== null && Math.abs(frame - editor) <= slack;

async function save_shot(name) {
  if (!shots) return;
  name = name.replace(/ /g, "-");
  screen_png(join(shots, `${name}-screen.png`));
  const png = await call("GET", `/session/${client.session}/screenshot`);
  writeFileSync(join(shots, `${name}-editor.png`), Buffer.from(png, "base64"));
}

const pointer = (steps) =>
  call("POST", `/session/${client.session}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }] });
const rect_of = (selector) => script(`const r = [...document.querySelectorAll(arguments[0])].at(-1).getBoundingClientRect(); return [r.x, r.y, r.width, r.height];`, [selector]);
const at = (x, y, extra = {}) => ({ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport", ...extra });
const drag = (from, to) => pointer([at(...from), { type: "pointerDown", button: 0 }, at((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { duration: 150 }), at(...to, { duration: 150 }), { type: "pointerUp", button: 0 }]);

// Drags the selected quad on the projection stage (its move surface) until
// its corner meets the guide's.
async function drag_onto(handle, guide) {
  const target = await rect_of(guide);
  const quad = await rect_of(handle);
  const from = [quad[0] + quad[2] / 2, quad[1] + quad[3] / 2];
  await drag(from, [from[0] + target[0] - quad[0], from[1] + target[1] - quad[1]]);
  await until(`${handle} on ${guide}`, async () => {
    const moved = await rect_of(handle);
    return Math.abs(moved[0] - target[0]) < 2 && Math.abs(moved[1] - target[1]) < 2;
  }, 5000);
}

// A click on the timeline's ruler moves the playhead there.
async function click_ruler_at(seconds) {
  const [x, y, , height] = await rect_of(".timeline-ruler");
  const pps = Number(await script("return document.querySelector('.timeline').dataset.pixelsPerSecond"));
  await pointer([at(x + 140 + seconds * pps, y + height / 2), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
}

const playing = () => script("return document.querySelector('.preview-play-button').getAttribute('aria-label') === 'Pause'");
const diagnostics = async () =>
  JSON.parse(await asyncScript(`const done = arguments[arguments.length - 1];
    window.__QIRO_HOST__.invoke("get_native_diagnostics", {}).then((d) => done(JSON.stringify(d)), (e) => done(JSON.stringify({ error: String(e) })));`));

// Play, a seek while playing, pause and a moved clip, each seen in the window.
// How close the window keeps to the editor: the engine holds its decoded
// frames; the page's video elements seek their file, which on a busy machine
// leaves them up to a second behind after a jump.
async function play_the_show(road, { seekLimitMs, slack }) {
  await check(`${road}: Space plays the show and the window's frames follow the editor's playhead`, async () => {
    await click_ruler_at(await clip_start());
    await until("the window at frame 0", async () => (await window_frame()) === 0, 20000);
    await client.pressKeys([" "]);
    await until("playback", playing);
    // The window's frames climb while the editor plays, and meet the editor's.
    const seen = [];
    await until("the window moving on with the editor", async () => {
      seen.push(await sample());
      const shown = seen.filter((s) => s.frame !== null).map((s) => s.frame);
      return new Set(shown).size >= 4 && shown.at(-1) >= shown[0] + 20 && seen.some((s) => near_editor(s, 15));
    }, 7000).catch(async (error) => {
      await save_shot(`${road}-playing-failed`);
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    await save_shot(`${road}-playing`);
  });

  await check(`${road}: a seek while playing shows the new time in the window within ${seekLimitMs / 1000} s`, async () => {
    const start = await clip_start();
    await until("3 s into the clip", async () => (await editor_time()) > start + 3, 10000);
    // Playback stops at the clip's end: the seek must come before it.
    assert.equal(await playing(), true, `playing before the seek: at ${await editor_time()} s`);
    await click_ruler_at(start + 0.5);
    await until("the editor's playhead back", async () => (await editor_time()) < start + 2, 5000);
    const jumped = Date.now();
    // Back at the editor's time: no later than half a second past it.
    const seen = [];
    await until("the window back at the editor's time", async () => {
      const asked = Date.now();
      const now = await sample();
      seen.push({ ...now, ms: Math.round((asked + Date.now()) / 2) - jumped });
      return now.frame !== null && now.frame <= now.editor + 15 && now.frame >= now.editor - slack;
    }, seekLimitMs + 2000).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    assert.ok(seen.at(-1).ms <= seekLimitMs, `the window took ${seen.at(-1).ms} ms: ${JSON.stringify(seen)}`);
    assert.equal(await playing(), true, `still playing: at ${await editor_time()} s, ${JSON.stringify(seen)}`);
  });

  await check(`${road}: pausing stops the window at the editor's frame`, async () => {
    await client.clickElement(".preview-play-button");
    await until("paused", async () => !(await playing()));
    // The window settles on the editor's frame (the page's video seeks to
    // it), then stays there.
    let last = await sample();
    const settled = await until("the window settled on the editor's frame", async () => {
      await pause(300);
      const now = await sample();
      const still = now.frame !== null && now.frame === last.frame && near_editor(now, 1.5);
      last = now;
      return still && now;
    }, 5000).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(last)}`);
    });
    await pause(700);
    const later = await sample();
    assert.equal(later.frame, settled.frame, `the window moved: ${JSON.stringify([settled, later])}`);
    await save_shot(`${road}-paused`);
  });

  await check(`${road}: a clip dragged along the timeline moves in the window`, async () => {
    await click_ruler_at(3);
    const shown = await until("the window at 3 s", async () => {
      const now = await sample();
      return near_editor(now, 1.5) && now;
    }, 10000);
    const before = await clip_start();
    const [x, y, width, height] = await rect_of(".timeline-clip-video");
    const pps = Number(await script("return document.querySelector('.timeline').dataset.pixelsPerSecond"));
    // One second later, or back to the start.
    const by = before === 0 ? 1 : -before;
    await drag([x + width / 2, y + height / 2], [x + width / 2 + by * pps, y + height / 2]);
    await until("the clip moved", async () => (await clip_start()) !== before, 5000);
    const seen = [];
    await until("the window showing the moved clip", async () => {
      seen.push(await sample());
      return near_editor(seen.at(-1), 1.5) && Math.abs(seen.at(-1).frame - shown.frame) >= 25;
    }, 5000).catch((error) => {
      throw new Error(`${error.message}: before ${JSON.stringify(shown)}, after ${JSON.stringify(seen)}`);
    });
  });
}

async function set_native_engine(on) {
  await client.clickElement(".app-menu-title", "Edit");
  await click_when_shown(client, "[role=menuitem]", "Settings...");
  await until("the settings", () => script("return !!document.querySelector('.settings-dialog')"));
  await script(`const select = [...document.querySelectorAll('.settings-dialog .settings-row')].find((row) => row.textContent.includes('Native Render')).querySelector('select');
    select.dataset.e2eNative = "1"; return true;`);
  await client.clickElement("select[data-e2e-native] option", on ? "On" : "Off");
  await client.clickElement(".settings-dialog button[type=submit]");
  await until("the settings closed", () => script("return !document.querySelector('.settings-dialog')"));
}

function baked_videos() {
  return readdirSync(process.env.HOME, { recursive: true })
    .map((name) => join(process.env.HOME, String(name)))
    .filter((path) => path.includes("output-bakes") && path.endsWith(".mp4") && statSync(path).isFile());
}

// The frame number of every frame of a baked video, at a quarter of its size.
function baked_frame_numbers(path) {
  const [width, height] = [480, 270];
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-i", path, "-vf", `scale=${width}:${height}`, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 256 << 20 });
  const size = width * height * 3;
  const numbers = [];
  for (let offset = 0; offset + size <= bytes.length; offset += size) numbers.push(frame_number(bytes, width, height, offset));
  return numbers;
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);
  const main = active_window();

  await check("the clip chosen in the open dialog goes onto a surface, which fills the output, and gets its HAP version", async () => {
    await import_through_dialog(script, main, clip);
    await until("the clip's card", () => script(`return !!document.querySelector(${JSON.stringify(card)})`), 60000);
    await drag_card_to_preview(script, card);
    await until("the HAP version", () => script(`return document.querySelector(${JSON.stringify(card)}).dataset.hapStatus === "available"`), 240000);
    await click_when_shown(client, "#left-tab-projection");
    // The surface is dragged onto the output's guide.
    await until("the stage", () => script("return !!document.querySelector('.preview-output-guide') && document.querySelectorAll('.preview-quad-move-surface').length > 0"));
    await drag_onto(".preview-quad-move-surface", ".preview-output-guide");
  });

  await check("with the engine on, the output button's window is drawn by the engine", async () => {
    await client.clickElement(".app-output-button");
    await until("the output button's open state", () => script("return document.querySelector('.app-output-button').getAttribute('aria-pressed') === 'true'"));
    const start = (await diagnostics()).renderedFrames;
    await until("the engine drawing the window", async () => (await diagnostics()).renderedFrames > start + 30, 20000);
    await until("the window at frame 0", async () => (await window_frame()) === 0, 20000);
    await save_shot("native-open");
  });

  await play_the_show("engine on", { seekLimitMs: 1000, slack: 15 });

  await check("with the engine off, the window is drawn by the page", async () => {
    await set_native_engine(false);
    await click_ruler_at(1);
    await until("the window at 1 s", async () => near_editor(await sample(), 1.5), 20000);
  });

  await play_the_show("engine off", { seekLimitMs: 3000, slack: 45 });

  await check("Cache All bakes both outputs natively while every core is busy, and every frame shows its number", async () => {
    await set_native_engine(true);
    // The show ends at 2 s: O sets the out point at the playhead.
    await click_ruler_at(BAKE_SECONDS);
    await until("the playhead at the show's end", async () => Math.abs((await editor_time()) - BAKE_SECONDS) < 0.05, 5000);
    await client.pressKeys(["o"]);
    await until("the out point", () => script("return !!document.querySelector('.timeline-dim.after')"), 5000);
    await client.clickElement(".projection-selection-list .library-add-button");
    await until("two outputs", () => script("return document.querySelectorAll('.projection-output-row').length === 2"), 10000);
    // The new output, selected, is dragged onto the first one: both show the surface.
    await until("the new output's handle", () => script("return !!document.querySelector('.preview-quad.output-selected')"), 10000);
    await drag_onto(".preview-quad-move-surface", ".preview-output-guide");
    const start = await clip_start();
    // Every core goes to the busy processes and the bakes.
    screen?.stop();
    screen = null;
    const busy = Array.from({ length: availableParallelism() }, () => spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }));
    try {
      await client.clickElement(".projection-selection-list .library-list-text-button", "Cache All");
      let status;
      await until("both bakes' ends", async () => {
        status = await script("return [...document.querySelectorAll('.output-bake-status')].map((s) => [s.className, s.textContent, document.querySelector('.output-bake-error')?.textContent ?? ''])");
        return status.length === 2 && status.every(([name]) => /output-bake-status-(ready|failed|cancelled)/.test(name));
      }, 300000).catch((error) => {
        throw new Error(`${error.message}: ${JSON.stringify(status)}`);
      });
      assert.ok(status.every(([name]) => /ready/.test(name)), JSON.stringify(status));
    } finally {
      for (const child of busy) child.kill();
    }
    await save_shot("baked");
    const videos = baked_videos();
    assert.equal(videos.length, 2, videos.join(", "));
    for (const video of videos) {
      const profile = readFileSync(join(dirname(video), "output-bake-profile.log"), "utf8");
      assert.match(profile, /"renderEngine":"native"/, `${video} was not baked by the engine`);
      const numbers = baked_frame_numbers(video);
      const wanted = numbers.map((_, i) => {
        const n = Math.round(i - start * FPS);
        return n >= 0 && n < CLIP_FRAMES ? n : null;
      });
      assert.equal(numbers.length, BAKE_SECONDS * FPS, `${video}: ${numbers.length} frames`);
      const wrong = numbers.map((n, i) => [i, n, wanted[i]]).filter(([, n, w]) => n !== w);
      assert.deepEqual(wrong, [], `${video}: frames [index, shown, wanted]`);
    }
  });

  // The bakes wrote their records into the project, which is not saved: closing asks first.
  await check("closing the main window asks about the unsaved show, and Don't Save ends the program cleanly", async () => {
    await close_without_saving(client, work);
  });
} finally {
  screen?.stop();
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
