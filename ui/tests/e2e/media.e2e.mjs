// Media import in a real Chromium: files chosen in the media input become
// cards with thumbnails, an unreadable file is refused with a text, and a
// card dragged with the pointer lands on the preview and the timeline.
// The clips are made with ffmpeg at test time.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { add_drop_stage, pointer_drag } from "./media_page.mjs";
import { serve_dist } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const distDir = join(here, "..", "..", "dist");
const shots = process.env.QIRO_E2E_SCREENSHOTS;

let server;
let browser;
let media;
before(async () => {
  media = mkdtempSync(join(tmpdir(), "qiro-media-e2e-"));
  const ffmpeg = (...args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=2", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-pix_fmt", "yuv420p", join(media, "clip.webm"));
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x64:rate=1", "-frames:v", "1", join(media, "still.png"));
  writeFileSync(join(media, "notes.mp4"), "this is not a video\n");
  server = await serve_dist(distDir);
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
});
after(async () => {
  await browser?.close();
  server?.close();
  rmSync(media, { recursive: true, force: true });
});

async function open_page(locale = "en-US") {
  const context = await browser.newContext({ locale, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.origin + "/index.html");
  await page.waitForSelector("#startup-splash", { state: "detached", timeout: 60000 });
  return { context, page, errors };
}

describe("media panel", () => {
  it("imports through the file input, shows thumbnails, refuses an unreadable file, and takes card drops", async () => {
    const { context, page, errors } = await open_page();
    await page.locator('input[data-file-input="media"]').setInputFiles([join(media, "clip.webm"), join(media, "notes.mp4"), join(media, "still.png")]);
    const video = page.locator('.media-item[aria-label="clip.webm"]');
    await video.locator("img.media-thumb-image").waitFor({ timeout: 60000 });
    assert.match(await video.locator("img").getAttribute("src"), /^data:image\/png/);
    await page.locator('.media-item[aria-label="still.png"] img').waitFor();
    assert.equal(await video.locator(".media-duration-pill").textContent(), "0:02");
    const refusal = page.locator(".media-import-refusal");
    assert.equal(await refusal.textContent(), "Could not import notes.mp4×This file is not a video QIRO can read.");
    assert.equal(await page.locator('.media-item[aria-label="notes.mp4"]').count(), 0);
    if (shots) await page.screenshot({ path: join(shots, "media-panel-en.png") });

    // A preview canvas and a timeline as their panels mark them for drops.
    await add_drop_stage(page, { timeline: true });
    await page.evaluate(() => {
      window.__dropTargets = [];
      document.addEventListener("qiro:timeline-media-layer-drop-target", (event) => window.__dropTargets.push(event.detail));
    });
    await pointer_drag(page, video, { x: 800, y: 150 });
    // The drop made a surface with its own sequence, which the library lists.
    await page.locator(".media-library-section", { hasText: "Sequence" }).locator(".media-item").waitFor();
    const sequenceCard = page.locator(".media-library-section", { hasText: "Sequence" }).locator(".media-item");
    assert.equal(await sequenceCard.getAttribute("title"), "clip Seq 1\nSequence · 320x180 · 2s · 30fps");

    await pointer_drag(page, page.locator('.media-item[aria-label="still.png"]'), { x: 140 + 12 * 4 + 20, y: 650 });
    const targets = await page.evaluate(() => window.__dropTargets);
    assert.equal(targets.at(-1).active, false);
    assert.ok(targets.some((detail) => detail.active && detail.clientY === 650), JSON.stringify(targets.slice(-3)));
    // The image went onto a new layer of the surface's sequence at 5.67 s for
    // its 6 s, which lengthens the sequence to 11.67 s.
    assert.equal(await sequenceCard.getAttribute("title"), "clip Seq 1\nSequence · 320x180 · 11.7s · 30fps");
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("a sequence card shows its sequence as it is once a clip drag ends", async () => {
    const { context, page, errors } = await open_page();
    await page.locator('input[data-file-input="media"]').setInputFiles([join(media, "clip.webm")]);
    const video = page.locator('.media-item[aria-label="clip.webm"]');
    await video.waitFor();
    // A surface made from the clip gives it a sequence of its own.
    const remove_stage = await add_drop_stage(page);
    await pointer_drag(page, video, { x: 800, y: 150 });
    await remove_stage();
    const card = page.locator(".media-library-section", { hasText: "Sequence" }).locator(".media-item");
    const picture = card.locator("img.media-thumb-image");
    await picture.waitFor({ timeout: 60000 });
    const before = await picture.getAttribute("src");
    // Open the sequence and drag its clip 4 s later with the pointer: the
    // picture at the middle of the range is then the empty one.
    await card.click();
    const clip = page.locator(".timeline-clip").first();
    await clip.waitFor();
    const box = await clip.boundingBox();
    const scale = Number(await page.locator(".timeline").getAttribute("data-pixels-per-second")) || 12;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + scale * 2, box.y + box.height / 2, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2 + scale * 4, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction((old) => {
      const image = [...document.querySelectorAll(".media-library-section .media-item img.media-thumb-image")].find((element) => element.closest(".media-item")?.getAttribute("title")?.includes("Sequence ·"));
      return image && image.getAttribute("src") !== old;
    }, before, { timeout: 60000 });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("reads in Korean", async () => {
    const { context, page } = await open_page("ko-KR");
    await page.locator('input[data-file-input="media"]').setInputFiles([join(media, "notes.mp4")]);
    await page.locator(".media-import-refusal").waitFor();
    assert.match(await page.locator(".media-import-refusal").textContent(), /notes\.mp4을\(를\) 가져오지 못했습니다/);
    if (shots) await page.screenshot({ path: join(shots, "media-panel-ko.png") });
    await context.close();
  });
});
