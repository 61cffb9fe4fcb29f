// The editor's audio and a pooled video element on real media in Debian's
// Chromium: audio follows play, a seek while playing and the loop within the
// mixer's tolerance; the video element seeks and reports readiness.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { bundle_for_page } from "./bundle.mjs";
import { make_media } from "./engine_media_files.mjs";
import { serve_test_page } from "./test_page_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const TOLERANCE_S = 0.08;
const AUDIO_SOURCE_IN = 1;

let media;
let server;
let browser;
let page;

// Polls the page until check(sample) holds, or fails with the last sample;
// the limit holds on a busy machine.
async function until(check, what, limitMs = 60000) {
  const end = Date.now() + limitMs;
  let last;
  while (Date.now() < end) {
    last = await page.evaluate(() => window.harness.sample());
    if (check(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${what}: ${JSON.stringify(last)}`);
}

const in_step = (s) => s.audio.length === 2 && s.audio.every((a) => !a.paused && Math.abs(a.time - a.expected) <= TOLERANCE_S);

before(async () => {
  media = mkdtempSync(join(tmpdir(), "qiro-engine-media-"));
  make_media(media);
  const script = await bundle_for_page(join(here, "engine_media_page.tsx"), "EngineMedia");
  server = await serve_test_page({ script, mediaDir: media });
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--autoplay-policy=no-user-gesture-required", "--mute-audio"],
  });
  page = await browser.newPage();
  const failures = [];
  page.on("pageerror", (error) => failures.push(error.message));
  await page.goto(`${server.origin}/`);
  await page.evaluate(
    ({ origin, sourceIn }) => {
      window.harness = window.EngineMedia.start(document.getElementById("root"), {
        audioUrl: `${origin}/media/tone.ogg`,
        videoUrl: `${origin}/media/film.webm`,
        audioSourceIn: sourceIn,
      });
    },
    { origin: server.origin, sourceIn: AUDIO_SOURCE_IN },
  );
  page.failures = failures;
});

after(async () => {
  await browser?.close();
  server?.close();
  if (media) rmSync(media, { recursive: true, force: true });
});

describe("editor audio on real media", () => {
  it("holds both elements at the clip time while paused", async () => {
    const s = await until((s) => s.audio.length === 2 && s.audio.every((a) => a.paused && Math.abs(a.time - a.expected) < 0.001), "paused at the clip time");
    assert.equal(s.clock, 0);
  });

  it("plays within the tolerance of the clock", async () => {
    await page.evaluate(() => window.harness.transport.togglePlayback());
    await until((s) => s.clock > 1 && in_step(s), "playing in step past 1 s");
  });

  it("follows a seek made while playing", async () => {
    await page.evaluate(() => window.harness.store.setCurrentTime(6));
    // Before the end of the clip, however late the first sample comes.
    const s = await until((s) => s.clock > 6 && s.clock < 9 && in_step(s), "after the seek");
    assert.ok(s.playing);
  });

  it("wraps at the loop end and stays in step", async () => {
    await page.evaluate(() => {
      window.harness.transport.toggleLoop();
      window.harness.store.setCurrentTime(9.5);
    });
    const s = await until((s) => s.clock > 0.3 && s.clock < 2 && in_step(s), "after looping");
    assert.ok(s.playing);
  });

  it("stops with the playhead and rests at the exact clip time", async () => {
    await page.evaluate(() => window.harness.transport.togglePlayback());
    const s = await until((s) => !s.playing && s.audio.every((a) => a.paused && Math.abs(a.time - (a.src.endsWith("tone.ogg") ? s.playhead + AUDIO_SOURCE_IN : s.playhead)) < 0.001), "paused");
    assert.equal(s.playing, false);
    assert.deepEqual(page.failures, []);
  });
});

describe("pooled video element on real media", () => {
  it("seeks to a time and is ready to play there", async () => {
    const result = await page.evaluate(async () => {
      const { video, seek_video_and_wait } = window.harness;
      const ready = await seek_video_and_wait(video, 4.5, 10);
      return { ready, time: video.currentTime, muted: video.muted, volume: video.volume };
    });
    assert.deepEqual(result, { ready: true, time: 4.5, muted: true, volume: 0 });
  });

  it("gives up on a file that never loads", async () => {
    // Its limit is far off: the wait ends with the element's error, before
    // the next task after it.
    const result = await page.evaluate(async () => {
      const broken = document.createElement("video");
      broken.src = "/media/missing.webm";
      const outcome = window.harness.wait_until_playable(broken, 600000).then((ready) => ({ ready }));
      const after_error = new Promise((resolve) => broken.addEventListener("error", () => setTimeout(() => resolve("still waiting after the error"), 0), { once: true }));
      return Promise.race([outcome, after_error]);
    });
    assert.deepEqual(result, { ready: false });
  });
});
