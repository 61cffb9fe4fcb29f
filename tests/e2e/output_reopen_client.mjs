// Makes a show of one text surface and an output, opens its output window,
// closes it, deletes the text clip, and opens the window again over a screen
// left magenta: every picture of the screen from the moment the window is up
// shows nothing lit until the delete is undone, and then shows the text. Then
// Cache All bakes the output, and with the engine on the window plays the
// baked MP4 (its moving pixels on screen while the show plays) and, by the
// engine's own account, its renderer for the window is paused and presents
// nothing, never closed, until an edit makes the bake stale and the renderer
// presents again; a baked file that fails to load in the window gives it back
// to the engine. The main window stands (almost) beside the screen, so that
// only the output window is seen. Environment: QIRO_E2E_DRIVER,
// QIRO_E2E_BINARY (a wrapper keeping the program's output in QIRO_E2E_WORK),
// QIRO_E2E_SCREENSHOTS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { active_window, viewable, xdotool } from "./lib/file_dialog.mjs";
import { screen_png, screen_stream } from "./lib/x_screen.mjs";
import { checkList, save_page_screenshot, until, webDriverClient } from "./webdriver_client.mjs";
import { window_tree } from "./lib/x_tree.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const { check } = checkList();
const screenshots = process.env.QIRO_E2E_SCREENSHOTS;

function output_windows() {
  const tree = window_tree();
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) "QIRO Output"/gm)].map((m) => m[1]).filter(viewable);
}

// The screen, a quarter of its size, ten times a second.
const screen = screen_stream({ width: 480, height: 270, fps: 10 });
// Left of the strip of the main window the window manager keeps on screen.
const lit = (bytes) => {
  let count = 0;
  for (let y = 0; y < 270; y += 1) {
    for (let x = 0; x < 420; x += 1) {
      const i = (y * 480 + x) * 3;
      if (bytes[i] + bytes[i + 1] + bytes[i + 2] > 150) count += 1;
    }
  }
  return count;
};
const lit_now = async () => lit(await screen.next());
// Clearly red pixels, left of the main window's strip.
const red_now = async () => {
  const bytes = await screen.next();
  let count = 0;
  for (let y = 0; y < 270; y += 1) {
    for (let x = 0; x < 420; x += 1) {
      const i = (y * 480 + x) * 3;
      if (bytes[i] > 180 && bytes[i + 1] < 60 && bytes[i + 2] < 60) count += 1;
    }
  }
  return count;
};
// The middle column of the baked video's green bar on the screen's middle
// row, left of the main window's strip, or null.
const bar_at = (bytes) => {
  const columns = [];
  for (let x = 0; x < 420; x += 1) {
    const i = (135 * 480 + x) * 3;
    if (bytes[i + 1] > 150 && bytes[i] < 100 && bytes[i + 2] < 100) columns.push(x);
  }
  return columns.length > 0 ? columns[Math.floor(columns.length / 2)] : null;
};
const program_output = () => readFileSync(join(process.env.QIRO_E2E_WORK, "qiro.out"), "utf8");

const shot = (name) => screenshots && screen_png(join(screenshots, name));

async function click(selector, text) {
  await until(`${selector} ${text ?? ""}`, () =>
    script(`const [selector, text] = arguments;
       return [...document.querySelectorAll(selector)].some((e) => text === null || e.textContent.trim() === text);`, [selector, text ?? null]));
  await client.clickElement(selector, text);
}

const pressed = () => script(`return document.querySelector(".app-output-button")?.getAttribute("aria-pressed") ?? null`);
async function toggle_output(open) {
  await until("the Output button", async () => (await pressed()) !== null && !(await script(`return document.querySelector(".app-output-button").disabled`)), 60000);
  await client.clickElement(".app-output-button");
  await until(`the Output button ${open ? "pressed" : "released"}`, async () => (await pressed()) === String(open), 60000);
  await until(`the output window ${open ? "up" : "gone"}`, () => (output_windows().length > 0) === open, 60000);
}

const playing = () => script(`return document.querySelector(".preview-play-button")?.getAttribute("aria-label")?.includes("Pause") ?? false`);
async function set_playing(on) {
  if ((await playing()) === on) return;
  await client.clickElement(".preview-play-button");
  await until(on ? "playback" : "paused", async () => (await playing()) === on, 30000);
}

// The engine's own account of the one output window: whether its renderer is
// paused, how many frames it presented into the window, and how many ticks
// the engine has rendered. Null while the engine has no renderer for it.
async function engine_window() {
  return until("the engine's diagnostics", async () => {
    const d = await client.asyncScript(`const done = arguments[arguments.length - 1];
      window.__QIRO_HOST__.invoke("get_native_diagnostics", {}).then(done, (e) => done({ failed: String(e) }));`);
    assert.equal(d.failed, undefined);
    if (d.diagnosticsLockContended) return null;
    assert.ok(d.windowRenderers.length <= 1, JSON.stringify(d.windowRenderers));
    const [w] = d.windowRenderers;
    return { account: w ? { paused: w.paused, presented: w.presentedFrames } : null, ticks: d.renderedFrames };
  }, 30000);
}

// Over the engine's next 30 ticks the window's renderer stays paused and
// presents nothing (paused), or stays resumed and presents (live).
async function engine_keeps_window(paused) {
  const what = paused ? "the window's renderer paused" : "the window's renderer drawing";
  const first = await until(what, async () => {
    const now = await engine_window();
    return now.account?.paused === paused && now;
  }, 60000).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await engine_window())}`);
  });
  const last = await until("30 more engine ticks", async () => {
    const now = await engine_window();
    return now.ticks >= first.ticks + 30 && now;
  }, 60000);
  const seen = JSON.stringify([first, last]);
  assert.equal(last.account?.paused, paused, `the renderer's pause changed: ${seen}`);
  if (paused) assert.equal(last.account.presented, first.account.presented, `frames presented into a window playing its bake: ${seen}`);
  else assert.ok(last.account.presented > first.account.presented, `no frame presented into a live window: ${seen}`);
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
  const main = await until("the main window to be active", () => active_window() || null);
  xdotool("windowmove", main, "1920", "0");

  await check("the output window shows a text surface", async () => {
    await click('[role="tab"][data-tab="text"]');
    await click(".text-preset-card");
    await client.pressKeys(["\uE007"]);
    await until("the text clip", () => script("return document.querySelectorAll('.timeline-clip').length === 1"));
    await click('[role="tab"][data-tab="projection"]');
    // An output to show it, unless the project has one.
    if (await script("return document.querySelectorAll('.projection-output-row').length === 0")) await click('button[aria-label="Add output"]');
    await until("a black screen without the editor", async () => (await lit_now()) === 0, 30000).catch(async (error) => {
      shot("not-black.png");
      throw error;
    });
    await toggle_output(true);
    await until("the text in the window", async () => (await lit_now()) > 10, 60000);
    shot("first-open.png");
    await toggle_output(false);
  });

  await check("opened again after the text went, the window shows nothing of it, then the text put back", async () => {
    await client.clickElement(".timeline-clip");
    await client.pressKeys(["\uE017"]);
    await until("the clip deleted", () => script("return document.querySelectorAll('.timeline-clip').length === 0"));
    await until("a black screen", async () => (await lit_now()) === 0, 30000);
    // What the screen holds where the window comes up stands for an old
    // picture: a window not yet drawn must not show it.
    execFileSync("xsetroot", ["-solid", "magenta"]);
    await until("the magenta screen", async () => (await lit_now()) > 10000, 30000);
    await toggle_output(true);
    // From the window being up: the next 50 pictures grabbed (five seconds
    // of the grabber's), none lit. A picture that reaches us now may have
    // been grabbed before the window was up.
    const up = Date.now();
    const seen = [];
    while (seen.length < 50) seen.push(lit(await screen.next({ after: up })));
    execFileSync("xsetroot", ["-solid", "black"]);
    if (seen.some((n) => n > 0)) shot("stale.png");
    assert.deepEqual(seen.filter((n) => n > 0), [], `lit pixels per picture: ${seen.join(" ")}`);
    // The window follows the show: undoing the delete brings the text back into it.
    await click(".app-menu-title", "Edit");
    await click('[role="menuitem"] .menu-item-label', "Undo");
    await until("the clip back", () => script("return document.querySelectorAll('.timeline-clip').length === 1"));
    await until("the text in the window again", async () => (await lit_now()) > 10, 60000);
    shot("reopened.png");
  });

  await check("with the engine on, a ready bake plays in its window, the engine drawing nothing into it, until the bake is stale", async () => {
    await toggle_output(false);
    await click(".library-header button, button", "Cache All");
    await until("the bake ready", () => script(`return [...document.querySelectorAll(".projection-output-row")].some((row) => row.textContent.includes("ready"))`), 300000);
    // The baked file made red with a green bar moving across it: a window
    // playing it is red and its bar moves; one drawn live shows the text.
    const [bake] = execFileSync("find", [process.env.HOME, "-name", "output.mp4"], { encoding: "utf8" }).trim().split("\n");
    const size = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0:s=x", bake], { encoding: "utf8" }).trim();
    const [width, height] = size.split("x").map(Number);
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=red:s=${size}:r=30:d=10`,
      "-f", "lavfi", "-i", `color=c=lime:s=${Math.round(width / 8)}x${height}:r=30:d=10`,
      "-filter_complex", "[0][1]overlay=x='mod(t*W/4,W*7/8)':y=0", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-f", "mp4", `${bake}.red`]);
    renameSync(`${bake}.red`, bake);
    const before = program_output().length;
    await toggle_output(true);
    // The engine's account first: on some drivers its layer would cover the
    // page's video, on others not.
    await engine_keeps_window(true);
    await until("the baked (red) video in the window", async () => (await red_now()) > 10000, 60000).catch(async (error) => {
      shot("bake-not-playing.png");
      throw error;
    });
    shot("baked.png");
    // Playing, the window shows the bake's frames one after the other, and
    // the engine still draws nothing into it.
    await set_playing(true);
    const bars = new Set();
    await until("the baked video's bar at three places", async () => {
      const bytes = await screen.next();
      const at = bar_at(bytes);
      if (at !== null && lit(bytes) > 10000) bars.add(at);
      return bars.size >= 3;
    }, 30000).catch((error) => {
      throw new Error(`${error.message}: bar seen at ${[...bars].join(" ")}`);
    });
    await engine_keeps_window(true);
    await set_playing(false);
    // An edit: the bake is stale, and the window shows the live show (the
    // text gone), drawn by the same renderer, resumed.
    await client.clickElement(".timeline-clip");
    await client.pressKeys(["\uE017"]);
    await until("the live show, without the text", async () => (await red_now()) === 0 && (await lit_now()) === 0, 30000);
    await engine_keeps_window(false);
    assert.doesNotMatch(program_output().slice(before), /close_native_renderer/);
  });

  await check("a baked file that fails to load in its window gives the window back to the engine's live picture", async () => {
    // Undone, the edit leaves the bake matching again: the window plays it.
    await click(".app-menu-title", "Edit");
    await click('[role="menuitem"] .menu-item-label', "Undo");
    await until("the baked (red) video in the window again", async () => (await red_now()) > 10000, 60000);
    await toggle_output(false);
    const [bake] = execFileSync("find", [process.env.HOME, "-name", "output.mp4"], { encoding: "utf8" }).trim().split("\n");
    writeFileSync(bake, "not a video");
    const before = program_output().length;
    await toggle_output(true);
    await until("the live text in the window", async () => (await red_now()) === 0 && (await lit_now()) > 10, 60000).catch(async (error) => {
      shot("failed-bake-black.png");
      throw error;
    });
    await engine_keeps_window(false);
  });
} finally {
  screen.stop();
  await client.closeSession(5000);
}
