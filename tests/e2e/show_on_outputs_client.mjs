// Drives the real program as a user would (the open dialog, clicks, keys)
// and reads the output window's pixels back from the X screen: the clip's
// frame number, in its bars, must follow the editor's playhead, with the
// engine on and off. Then Cache All of two outputs while every core is kept
// busy, and ffmpeg reads the number of every baked frame.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (a wrapper recording the
// program's output and status in QIRO_E2E_WORK), QIRO_E2E_CLIP (30 s at
// 30 fps); QIRO_SCREENSHOTS (a folder) for pictures of the screen and the
// editor.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join } from "node:path";

import { close_without_saving } from "./lib/close_unsaved.mjs";
import { screen_png } from "./lib/x_screen.mjs";
import { blank_spans, editor_frame_at, frame_number, record_frames } from "./lib/show_frames.mjs";
import { show_editor } from "./lib/show_editor.mjs";
import { show_watch } from "./lib/show_watch.mjs";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { call, script } = client;
const { check, passed: checks } = checkList();
const work = process.env.QIRO_E2E_WORK;
const clip = process.env.QIRO_E2E_CLIP;
const shots = process.env.QIRO_SCREENSHOTS;
const FPS = 30;
const CLIP_FRAMES = 900;
const BAKE_SECONDS = 2;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const editor = show_editor(client);
const { rect_of, drag, editor_time, clip_start, click_ruler_at, split_clip_at, playing, diagnostics, set_native_engine, build_show } = editor;

// What the output window, full screen, shows now. The screen is read from
// one grabber for the whole run: a program started per reading takes over a
// second on a busy machine, too few readings for the clip.
let screen = null;
const watch = () => show_watch(client, editor, (screen ??= record_frames()), { fps: FPS });
async function window_frame() {
  screen ??= record_frames();
  return (await screen.next()).frames.window;
}

// The window and the editor, side by side: the frame the window shows and
// the one at the editor's playhead.
async function sample() {
  const { frames, editor: at } = await watch().sample(await clip_start());
  return { frame: frames.window, editor: at };
}
const near_editor = ({ frame, editor }, slack) => frame !== null && Math.abs(frame - editor) <= slack;

async function save_shot(name) {
  if (!shots) return;
  name = name.replace(/ /g, "-");
  screen_png(join(shots, `${name}-screen.png`));
  const png = await call("GET", `/session/${client.session}/screenshot`);
  writeFileSync(join(shots, `${name}-editor.png`), Buffer.from(png, "base64"));
}

// Play, a seek while playing, pause and a moved clip, each seen in the window.
// How close the window keeps to the editor: the engine holds its decoded
// frames; the page's video elements seek their file, which on a busy machine
// leaves them up to a second behind after a jump. A pause and a moved clip
// are seeks of the page's videos too: they get the seek's limit.
async function play_the_show(road, { seekLimitMs, slack, holdFrames = HOLD_FRAMES }) {
  const settleMs = Math.max(5000, seekLimitMs + 2000);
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
    const paused = Date.now();
    const seen = [{ ...(await sample()), ms: 0 }];
    const settled = await until("the window settled on the editor's frame", async () => {
      await pause(300);
      const now = await sample();
      const last = seen.at(-1);
      seen.push({ ...now, ms: Date.now() - paused });
      return now.frame !== null && now.frame === last.frame && near_editor(now, 1.5) && now;
    }, settleMs).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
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
    }, settleMs).catch((error) => {
      throw new Error(`${error.message}: before ${JSON.stringify(shown)}, after ${JSON.stringify(seen)}`);
    });
  });

  await play_long_across_a_cut(road, holdFrames);
}

// Twenty seconds of playback across a cut: the clip is split (Ctrl+K at the
// playhead) 8 s after the playback starts, so the window changes clips while
// it plays. Every picture of the window is read; the editor's playhead is
// sampled meanwhile. After 20 s the window is within half a second of the
// editor, and at the cut it never shows black for more than 0.2 s. The
// split is undone after.
const LONG_PLAY_S = 20;
const HOLD_FRAMES = 15;
const BLANK_LIMIT_MS = 200;
async function play_long_across_a_cut(road, holdFrames) {
  await check(`${road}: after ${LONG_PLAY_S} s of playback across a cut the window is within ${holdFrames / FPS} s of the editor and never black for more than ${BLANK_LIMIT_MS / 1000} s`, async () => {
    const start = await clip_start();
    const from = start + 0.5;
    const cutAt = from + 8;
    await split_clip_at(cutAt);
    await click_ruler_at(from);
    await until("the window at the start", async () => near_editor(await sample(), 1.5), 20000);
    const { began, samples, readings: seen } = await watch().record_playback(LONG_PLAY_S + 2, { origin: start });
    const readings = seen.map(({ at, frames }) => ({ at, frame: frames.window, editor: editor_frame_at(samples, at) }));
    const late = readings.filter((r) => r.at - began >= LONG_PLAY_S * 1000 && r.editor !== null);
    const off = late.filter((r) => r.frame === null || Math.abs(r.frame - r.editor) > holdFrames);
    const cutFrame = (cutAt - start) * FPS;
    const aroundCut = readings.filter((r) => r.editor !== null && Math.abs(r.editor - cutFrame) <= 2 * FPS);
    const blanks = blank_spans(aroundCut).filter((span) => span.ms > BLANK_LIMIT_MS);
    const shown = (list) => JSON.stringify(list.map((r) => [r.at - began, r.frame, r.editor === null ? null : Math.round(r.editor)]));
    await client.pressKeys(["\uE009", "z"]);
    await until("the split undone", () => script("return document.querySelectorAll('.timeline-clip-video').length === 1"), 5000);
    assert.ok(late.length >= 5, `too few readings after ${LONG_PLAY_S} s: ${shown(readings.slice(-20))}`);
    assert.deepEqual(off.length, 0, `readings [ms, shown, editor] off the editor after ${LONG_PLAY_S} s: ${shown(off)}`);
    assert.ok(aroundCut.length >= 10, `too few readings at the cut: ${shown(aroundCut)}`);
    assert.deepEqual(blanks, [], `black at the cut; readings [ms, shown, editor] there: ${shown(aroundCut)}`);
  });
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
  for (let offset = 0; offset + size <= bytes.length; offset += size) numbers.push(frame_number(bytes, width, height, { offset }));
  return numbers;
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);

  await check("the clip chosen in the open dialog goes onto a surface, which fills the output, and gets its HAP version", async () => {
    await build_show(clip);
  });

  await check("with the engine on, the output button's window is drawn by the engine", async () => {
    await editor.open_output_windows();
    const start = (await diagnostics()).renderedFrames;
    await until("the engine drawing the window", async () => (await diagnostics()).renderedFrames > start + 30, 20000);
    await until("the window at frame 0", async () => (await window_frame()) === 0, 20000);
    await save_shot("native-open");
  });

  await play_the_show("engine on", { seekLimitMs: 1000, slack: HOLD_FRAMES });

  await check("with the engine off, the window is drawn by the page", async () => {
    await set_native_engine(false);
    await click_ruler_at(1);
    await until("the window at 1 s", async () => near_editor(await sample(), 1.5), 20000);
  });

  // The page's road keeps looser time here: its video elements seek their
  // file (1.1-3.7 s to show a seek while playing) and a software-drawn page
  // draws about 8 pictures a second, 0.6 s behind after 20 s.
  await play_the_show("engine off", { seekLimitMs: 6000, slack: HOLD_FRAMES, holdFrames: 2 * HOLD_FRAMES });

  await check("Cache All bakes both outputs natively while every core is busy, and every frame shows its number", async () => {
    await set_native_engine(true);
    // The show ends at 2 s: O sets the out point at the playhead.
    await click_ruler_at(BAKE_SECONDS);
    await until("the playhead at the show's end", async () => Math.abs((await editor_time()) - BAKE_SECONDS) < 0.05, 5000);
    await client.pressKeys(["o"]);
    await until("the out point", () => script("return !!document.querySelector('.timeline-dim.after')"), 5000);
    // Both show the surface.
    await editor.add_output_over_first();
    const start = await clip_start();
    // Every core goes to the busy processes and the bakes.
    await screen?.stop();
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
  await screen?.stop();
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
