// Opens a project that asks too much of the engine (hostile_project.sh) in
// the real program and checks that the user is told about the clips the
// engine leaves out or thins, that the plain video plays on meanwhile, and
// that the program quits with no ffmpeg child left.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (the wrapper keeping the
// program's output and exit status in QIRO_E2E_WORK), QIRO_E2E_SHOWS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";

import { active_window, through_file_dialog, xdotool } from "./lib/file_dialog.mjs";
import { screen_png } from "./lib/x_screen.mjs";
import { checkList, click_when_shown, painted, until, webDriverClient } from "./webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, asyncScript } = client;
const { check } = checkList();
const work = process.env.QIRO_E2E_WORK;
const shows = process.env.QIRO_E2E_SHOWS;
const project = join(shows, "hostile.qiro");
const screenshots = process.env.QIRO_E2E_SCREENSHOTS;

const click = (selector, text) => click_when_shown(client, selector, text);
const diagnostics = async () =>
  JSON.parse(await asyncScript(`const done = arguments[arguments.length - 1];
    window.__QIRO_HOST__.invoke("get_native_diagnostics", {}).then((d) => done(JSON.stringify(d)), (e) => done(JSON.stringify({ error: String(e) })));`));
const notice_kinds = (snapshot) => Object.fromEntries((snapshot.clipNotices ?? []).map((n) => [n.clipId.split(":").at(-1), n.kind]));
const banner = () => script("return document.querySelector('.clip-notice-banner')?.textContent ?? null");
// The ffmpeg processes reading one of this show's files.
function show_ffmpegs() {
  try {
    return execFileSync("pgrep", ["-f", `ffmpeg.*${shows}`], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
  const main = await until("the main window to be active", () => active_window() || null);

  await check("the project opens through the file dialog", async () => {
    const since = Date.now() - 1000;
    await through_file_dialog(main, async () => {
      await click(".app-menu-title", "File");
      await click('[role="menuitem"]', "Open");
    }, project);
    await until("the opened project", () =>
      script(`return JSON.parse(localStorage.getItem("qiro.recentProjects.v1") || "[]").some((e) => e.path === arguments[0] && e.updatedAt >= arguments[1])`, [project, since]));
    await until("its media", () => script(`return ["plain.mp4", "stuck.mp4", "huge.png"].every((name) => document.body.innerText.includes(name))`));
  });

  await check("playing, the engine names the clips it leaves out or thins", async () => {
    await click(".preview-play-button");
    let last = null;
    const seen = {};
    const kinds = await until("the engine's notices", async () => {
      last = await diagnostics();
      const found = notice_kinds(last);
      Object.assign(seen, found);
      return found["clip-huge"] && found["clip-storm"] ? found : null;
    }, 30000).catch((error) => {
      const { activeClipCount, currentTimeMs, isPlaying, timelineUpdates } = last ?? {};
      throw new Error(`${error.message}: ${JSON.stringify({ seen, activeClipCount, currentTimeMs, isPlaying, timelineUpdates })}`);
    });
    assert.equal(kinds["clip-huge"], "tooLarge");
    assert.equal(kinds["clip-storm"], "particlesLimited");
    // The editor may already hold the FIFO's item as missing and send no path for it.
    assert.ok([undefined, "sourceRefused"].includes(kinds["clip-stuck"]), JSON.stringify(kinds));
  });

  await check("the plain video plays meanwhile: the loop ticks on and the playhead moves", async () => {
    // Each tick takes one frame for the emitter and one for the plain video's
    // decoder: the count of frames taken tells the ticks. A busy machine gives
    // the loop fewer ticks a second, so the check waits for the work, not a rate.
    // A poll that met the engine's diagnostics busy answers only defaults.
    const counted = async () => {
      const now = await diagnostics();
      return now.diagnosticsLockContended ? null : now;
    };
    const first = await until("the engine's diagnostics", counted);
    const started = Date.now();
    const last = await until("60 ticks and 2 s of playback", async () => {
      const now = await counted();
      const ticks = now && (now.frameSelectionCount - first.frameSelectionCount) / 2;
      return now && ticks >= 60 && now.currentTimeMs - first.currentTimeMs >= 2000 ? now : null;
    }, 60000);
    const seconds = (Date.now() - started) / 1000;
    const ticks = (last.frameSelectionCount - first.frameSelectionCount) / 2;
    console.log(`# ${ticks} ticks and playhead ${((last.currentTimeMs - first.currentTimeMs) / 1000).toFixed(2)} s in ${seconds.toFixed(2)} s, particle frame ${last.decodeTimeMs.toFixed(1)} ms`);
    assert.equal(last.decoderBackend, "cli");
    assert.ok(show_ffmpegs().length >= 1, "the plain video's ffmpeg runs");
  });

  await check("the editor tells the user, in a banner", async () => {
    const text = await until("the banner", banner);
    assert.match(text, /[23] clips do not play as set/);
    for (const line of ["Huge image: too large to play", "Storm: fewer particles drawn"]) {
      assert.ok(text.includes(line), `${line} in: ${text}`);
    }
    assert.ok(text.includes("65535 x 65535 is beyond the device's texture limit"), text);
    if (screenshots) {
      await painted(client);
      screen_png(join(screenshots, "hostile-project-banner.png"));
    }
  });

  await check("the program quits and leaves no ffmpeg behind", async () => {
    const status = join(work, "qiro.status");
    // openbox closes the active window on Alt+F4; a key lost on a loaded
    // machine is pressed again. A quit that waited for the stalled source
    // would never come.
    await until("the program's end", async () => {
      if (existsSync(status)) return true;
      xdotool("windowactivate", "--sync", main);
      xdotool("key", "--clearmodifiers", "alt+F4");
      return until("the program's end after the key", () => existsSync(status), 3000).catch(() => false);
    }, 60000);
    await until("no ffmpeg of the show", () => show_ffmpegs().length === 0, 30000);
  });
} finally {
  await client.closeSession(5000).catch(() => {});
}
