// The script-road bake in Debian's Chromium on real media: every captured
// frame shows the clip and the source frame of its own time; progress is
// shown, cancel answers pointer and keyboard, failures reach the panel as
// text. Screenshots go to QIRO_SCREENSHOTS when it is set.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { bundle_for_page } from "./bundle.mjs";
import { serve_test_page } from "./test_page_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.QIRO_SCREENSHOTS;
const LEVEL_TOLERANCE = 6;

let media;
let server;
let browser;

// Index-pattern media: the red channel is 8 x the frame index, green tells the clips apart.
function make_media(dir) {
  const clip = (name, green) =>
    execFileSync("ffmpeg", [
      "-hide_banner", "-loglevel", "error", "-y",
      "-f", "lavfi", "-i", `color=c=black:s=64x36:r=30:d=2,format=rgb24,geq=r='8*N':g='${green}':b='0'`,
      "-c:v", "libvpx-vp9", "-deadline", "good", "-crf", "4", "-b:v", "0", "-g", "30", "-pix_fmt", "yuv420p", join(dir, name),
    ], { stdio: "inherit" });
  clip("a.webm", 200);
  clip("b.webm", 50);
}

async function open_page({ locale = "en-US", outputs = 1, writeDelayMs = 0, view = "stand-in" } = {}) {
  const context = await browser.newContext({ locale, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const failures = [];
  page.on("pageerror", (error) => failures.push(error.message));
  await page.goto(`${server.origin}/`);
  await page.evaluate(
    ({ origin, outputs, writeDelayMs, view }) => {
      window.harness = window.BakePage.start(document.getElementById("root"), { a: `${origin}/media/a.webm`, b: `${origin}/media/b.webm`, outputs, writeDelayMs, view });
    },
    { origin: server.origin, outputs, writeDelayMs, view },
  );
  return { context, page, failures };
}

const read = (page) => page.evaluate(() => ({ frames: window.harness.frames(), bakes: window.harness.bakes(), running: window.harness.bakeRunning(), encoders: window.harness.running() }));

async function until(page, check, what, limitMs = 60000) {
  const end = Date.now() + limitMs;
  let last;
  while (Date.now() < end) {
    last = await read(page);
    if (check(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${what}: ${JSON.stringify(last)}`);
}

before(async () => {
  media = mkdtempSync(join(tmpdir(), "qiro-bake-"));
  make_media(media);
  const script = await bundle_for_page(join(here, "bake_page.tsx"), "BakePage");
  server = await serve_test_page({ script, mediaDir: media, background: "#12151b" });
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--autoplay-policy=no-user-gesture-required", "--mute-audio"],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (media) rmSync(media, { recursive: true, force: true });
});

describe("script-road bake", () => {
  // The stand-in view holds the barrier alone; the output view is the one the editor draws with.
  for (const view of ["stand-in", "output"]) it(`captures every frame at its exact time, for two outputs at once (${view} view)`, async () => {
    const { context, page, failures } = await open_page({ outputs: 2, view });
    await page.evaluate(() => localStorage.setItem("qiro.outputBakeParallelism", "2"));
    await page.getByRole("button", { name: "Cache All" }).click();
    const done = await until(page, (s) => !s.running && s.bakes.every((b) => b.status !== "pending"), "bake end");
    const unready = await page.evaluate(() => window.harness.unreadyVideos());
    assert.deepEqual(done.bakes.map((b) => [b.status, b.error]), [["ready", undefined], ["ready", undefined]], `videos the barrier held back: ${JSON.stringify(unready)}`);
    // Each output's frames travel in one layout: the encoder's 4:2:0 one only
    // where the page has WebGL 2 (and the pass paid off against this fake
    // host's crossing, which takes no time), else RGBA.
    const webgl2 = await page.evaluate(() => !!document.createElement("canvas").getContext("webgl2"));
    for (const output of ["out1", "out2"]) {
      const formats = new Set(done.frames.filter((f) => f.directory.endsWith(`/${output}`)).map((f) => f.format));
      assert.equal(formats.size, 1, `${output}: ${[...formats]}`);
      assert.ok(webgl2 || formats.has("rgba"), `${output} without WebGL 2: ${[...formats]}`);
    }
    // 0.5-0.7 s: clip a at its source frames 15-17, then clip b from its frame 0
    const expected = [[120, 200], [128, 200], [136, 200], [0, 50], [8, 50], [16, 50]];
    for (const output of ["out1", "out2"]) {
      const frames = done.frames.filter((f) => f.directory.endsWith(`/${output}`));
      assert.equal(frames.length, 6, `${output}: ${JSON.stringify(frames)}`);
      frames.forEach((frame, index) => {
        const [red, green] = expected[index];
        assert.ok(
          Math.abs(frame.rgb[0] - red) <= LEVEL_TOLERANCE && Math.abs(frame.rgb[1] - green) <= LEVEL_TOLERANCE,
          `${output} frame ${index}: got ${frame.rgb}, expected about ${red},${green}`,
        );
      });
    }
    if (shots) await page.screenshot({ path: join(shots, `bake-ready-${view}-en.png`) });
    await page.getByText("ready", { exact: true }).first().waitFor();
    assert.deepEqual(failures, []);
    await context.close();
  });

  for (const [locale, cacheAll, cancel, suffix] of [
    ["en-US", "Cache All", "Cancel output bake", "en"],
    ["ko-KR", "모두 캐시", "출력 베이크 취소", "ko"],
  ]) {
    it(`shows progress and cancels by pointer and by keyboard (${suffix})`, async () => {
      const { context, page, failures } = await open_page({ locale, outputs: 2, writeDelayMs: 400 });
      await page.getByRole("button", { name: cacheAll }).click();
      const progress = page.getByRole("progressbar").first();
      await progress.waitFor();
      await until(page, (s) => s.bakes[0].phase === "rendering", "rendering progress");
      if (shots) await page.screenshot({ path: join(shots, `bake-progress-${suffix}.png`) });
      await page.getByRole("button", { name: cancel }).click();
      const cancelled = await until(page, (s) => !s.running, "cancel by pointer");
      assert.deepEqual(cancelled.bakes.map((b) => b.status), ["cancelled", "cancelled"]);
      assert.deepEqual(cancelled.encoders, []);

      // Again, cancelled from the keyboard.
      await page.getByRole("button", { name: cacheAll }).focus();
      await page.keyboard.press("Enter");
      await until(page, (s) => s.bakes[0].phase === "rendering", "second bake");
      await page.getByRole("button", { name: cancel }).focus();
      await page.keyboard.press("Space");
      await until(page, (s) => !s.running && s.bakes.every((b) => b.status === "cancelled"), "cancel by keyboard");
      if (shots) await page.screenshot({ path: join(shots, `bake-cancelled-${suffix}.png`) });
      assert.deepEqual(failures, []);
      await context.close();
    });
  }

  it("a failing encoder start reaches the panel as text", async () => {
    const { context, page, failures } = await open_page({ locale: "ko-KR" });
    await page.evaluate(() => {
      window.harness.control.failStart = "failed to run ffmpeg: No such file or directory (os error 2)";
    });
    await page.getByRole("button", { name: "모두 캐시" }).click();
    await page.getByRole("alert").getByText("failed to run ffmpeg: No such file or directory (os error 2)", { exact: false }).waitFor();
    if (shots) await page.screenshot({ path: join(shots, "bake-failed-ko.png") });
    assert.deepEqual(failures, []);
    await context.close();
  });
});
