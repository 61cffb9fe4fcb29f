// Drives the real program as a user would (the open dialog, clicks, keys)
// on three monitors: the editor on the first, two outputs put on the other
// two through the inspector's Display select. Both windows are read from
// one grab of the screen: each must follow the editor's playhead, and the
// two must show the same frame, with the engine on. The page's road on two
// windows is measured by bench/show_sync (OUTPUTS=2), not held here: with
// software GL its windows fall seconds behind (README.md, what this build
// does not do).
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (a wrapper recording the
// program's output and status in QIRO_E2E_WORK), QIRO_E2E_CLIP (30 s at
// 30 fps); QIRO_SCREENSHOTS (a folder) for a picture of the screen.
import assert from "node:assert/strict";
import { join } from "node:path";

import { close_without_saving } from "./lib/close_unsaved.mjs";
import { blank_spans, editor_frame_at, record_frames, spread, window_differences, windows_apart_ms } from "./lib/show_frames.mjs";
import { OUTPUT_DISPLAYS as DISPLAYS, show_editor } from "./lib/show_editor.mjs";
import { show_watch } from "./lib/show_watch.mjs";
import { screen_png } from "./lib/x_screen.mjs";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { check, passed: checks } = checkList();
const editor = show_editor(client);
const FPS = 30;
// The host's labels of their windows.
const LABELS = DISPLAYS.map((id) => `projection-output-${id.replace(/[^A-Za-z0-9]/g, "-")}`);
// How long the show plays; the windows are held to the editor over its last
// two seconds, as tests/e2e/show_on_outputs.sh holds its one window.
const PLAY_S = 22;
const HOLD_FROM_S = 20;
const HOLD_FRAMES = 15;
// Two windows a person sees side by side: more than 0.2 s of the show
// apart, for longer than a moment (0.2 s), shows.
const APART_LIMIT_S = 0.2;

let screen = null;
let watch = null;
let names = [];
const shot = () => process.env.QIRO_SCREENSHOTS && screen_png(join(process.env.QIRO_SCREENSHOTS, "two-outputs-screen.png"));

// Every window's frame and the editor's at once, within `slack` frames;
// waited for, the last sample told when it does not come.
let last_sample = null;
async function all_near_editor(slack) {
  last_sample = await watch.sample();
  const { frames, editor: at } = last_sample;
  return names.every((name) => frames[name] !== null && Math.abs(frames[name] - at) <= slack);
}
const until_all_near_editor = (what, timeoutMs) =>
  until(what, () => all_near_editor(1.5), timeoutMs).catch((error) => {
    shot();
    throw new Error(`${error.message}: ${JSON.stringify(last_sample)}`);
  });

// The engine's renderers of windows, by label: paused or not, and the frames presented into each.
async function engine_windows() {
  const d = await editor.diagnostics();
  return Object.fromEntries((d.windowRenderers ?? []).map((w) => [w.windowLabel, { paused: w.paused, presented: w.presentedFrames }]));
}

// The show plays from its start for PLAY_S: each window within `holdFrames` of
// the editor over the last two seconds; the two windows a
// frame apart in the same pictures (median), and never more than 0.2 s
// apart but for a moment: the engine draws one window after the other, so
// when a busy machine holds it back and the show jumps on, the second
// window shows the jump a moment after the first. The figures are printed.
async function play_both(road, holdFrames) {
  await check(`${road}: after ${HOLD_FROM_S} s of playback each window is within ${holdFrames / FPS} s of the editor; the two windows are a frame apart (median) and never ${APART_LIMIT_S} s apart for longer than ${APART_LIMIT_S} s`, async () => {
    await editor.click_ruler_at(0);
    await until_all_near_editor("both windows at the playhead", 60000);
    const { began, samples, readings } = await watch.record_playback(PLAY_S);
    const during = readings.filter((r) => r.at >= began);
    const editor_at = (r) => editor_frame_at(samples, r.at);
    const late = during.filter((r) => r.at - began >= HOLD_FROM_S * 1000 && editor_at(r) !== null);
    const apartFrames = spread(window_differences(during, ...names));
    const apartMs = windows_apart_ms(readings, ...names, { beyond: APART_LIMIT_S * FPS }).filter((r) => r.at >= began);
    const shown = (list) => JSON.stringify(list.map((r) => [Math.round(r.at - began), ...names.map((name) => r.frames[name]), Math.round(editor_at(r) ?? NaN)]));
    const figures = { road, readings: during.length, apartFrames, longestApartMs: Math.max(0, ...apartMs.map((r) => r.ms)), windows: {} };
    for (const name of names) {
      const lags = during.filter((r) => r.frames[name] !== null && editor_at(r) !== null).map((r) => editor_at(r) - r.frames[name]);
      const blanks = blank_spans(during.map((r) => ({ at: r.at, frame: r.frames[name] })));
      figures.windows[name] = { lagFrames: spread(lags), blackMs: blanks.reduce((sum, span) => sum + span.ms, 0), longestBlackMs: Math.max(0, ...blanks.map((span) => span.ms)) };
    }
    console.log(`  ${JSON.stringify(figures)}`);
    const columns = `[ms, ${names.join(", ")}, editor]`;
    assert.ok(late.length >= 5, `too few readings after ${HOLD_FROM_S} s: ${shown(during.slice(-20))}`);
    for (const name of names) {
      const off = late.filter((r) => r.frames[name] === null || Math.abs(r.frames[name] - editor_at(r)) > holdFrames);
      assert.deepEqual(off.length, 0, `${name}: readings ${columns} off the editor after ${HOLD_FROM_S} s: ${shown(off)}`);
    }
    // Most pictures show a frame in both windows, or the figures say little.
    assert.ok(apartMs.length >= during.length / 2, `${apartMs.length} of ${during.length} pictures show a frame in both windows: ${shown(during)}`);
    assert.ok(apartFrames.median <= 1, `the windows' median difference: ${apartFrames.median} frames; readings ${columns}: ${shown(during)}`);
    const far = apartMs.filter((r) => r.ms > APART_LIMIT_S * 1000);
    const around = during.filter((r) => far.some((f) => Math.abs(f.at - r.at) <= 500));
    assert.deepEqual(far.map((r) => Math.round(r.at - began)), [], `moments (ms) with the windows ${APART_LIMIT_S} s apart for longer than ${APART_LIMIT_S} s; readings ${columns} around them: ${shown(around)}`);
  });
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);

  await check("the clip chosen in the open dialog goes onto a surface, which fills the output, and gets its HAP version", async () => {
    await editor.build_show(process.env.QIRO_E2E_CLIP);
  });

  await check("a second output over the first, and the two put on the second and third monitors through the inspector's Display select", async () => {
    const windows = await editor.outputs_on_displays(DISPLAYS);
    names = Object.keys(windows);
    screen = record_frames({ windows });
    watch = show_watch(client, editor, screen, { fps: FPS });
  });

  await check("with the engine on, the output button opens a window on each of the two monitors, both drawn by the engine", async () => {
    await editor.open_output_windows();
    const first = await until("the engine's two windows", async () => {
      const now = await engine_windows();
      return LABELS.every((label) => label in now) && now;
    }, 30000);
    await until("the engine drawing both windows", async () => {
      const now = await engine_windows();
      return LABELS.every((label) => !now[label].paused && now[label].presented > first[label].presented + 30);
    }, 30000);
    await editor.click_ruler_at(0);
    await until("both windows at frame 0", async () => {
      const { frames } = await screen.next();
      return names.every((name) => frames[name] === 0);
    }, 20000).catch((error) => {
      shot();
      throw error;
    });
  });

  await play_both("engine on", HOLD_FRAMES);

  await check("closing the main window asks about the unsaved show, and Don't Save ends the program cleanly", async () => {
    await close_without_saving(client, process.env.QIRO_E2E_WORK);
  });
} finally {
  await screen?.stop();
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
