// The media panel's jobs on the desktop path in a real Chromium, the host's
// media tools stood in for (media_jobs_host.js): a refused file told in the
// user's words with the tool's text folded away, a card whose file the page
// cannot load, and Cancel of proxy and HAP work that shows it stopping until
// the host has stopped it, then holds the proxies until Resume.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { fakeHostScript, here, launch_chromium, splash_removed } from "./browser.mjs";
import { add_drop_stage, pointer_drag } from "./media_page.mjs";
import { serve_dist } from "./static_server.mjs";

const shots = process.env.QIRO_E2E_SCREENSHOTS;

let server;
let browser;
before(async () => {
  server = await serve_dist(join(here, "..", "..", "dist"));
  browser = await launch_chromium();
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function open_editor(locale) {
  const context = await browser.newContext({ locale, viewport: { width: 1280, height: 800 } });
  await context.addInitScript({ path: fakeHostScript });
  await context.addInitScript({ path: join(here, "media_jobs_host.js") });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.origin + "/index.html");
  await splash_removed(page);
  return { context, page, errors };
}

const texts = {
  en: { add: "Add sequence, particle, or media", import: "Import Media...", refused: "This file is not a video QIRO can read.", details: "Details", cannot: "Cannot load", cancel: "Cancel proxy jobs", stopping: "Stopping…", held: "Proxies paused for 1 video", resume: "Resume" },
  ko: { add: "시퀀스, 파티클 또는 미디어 추가", import: "미디어 가져오기...", refused: "QIRO가 읽을 수 있는 동영상 파일이 아닙니다.", details: "자세히", cannot: "불러올 수 없음", cancel: "프록시 작업 취소", stopping: "중지하는 중…", held: "동영상 1개의 프록시 일시 중지됨", resume: "다시 시작" },
};

describe("media jobs on the desktop path", () => {
  for (const [locale, lang] of [["en-US", "en"], ["ko-KR", "ko"]]) {
    it(`refusals, an unloadable card, and cancelling proxy and HAP work (${lang})`, async () => {
      const t = texts[lang];
      const { context, page, errors } = await open_editor(locale);
      await page.evaluate(() => (window.__fakeHost.openAnswer = ["/usb/show/clip.mp4", "/usb/show/noise.mp4"]));
      await page.getByRole("button", { name: t.add }).click();
      await page.getByRole("menuitem", { name: t.import }).click();

      // The tool's text is folded under Details.
      const refusal = page.locator(".media-import-refusal");
      await refusal.waitFor();
      assert.equal(await refusal.locator(".media-import-refusal-text").first().textContent(), t.refused);
      assert.equal(await refusal.locator("details").evaluate((element) => element.open), false);
      assert.equal(await refusal.locator("summary").textContent(), t.details);
      assert.equal(await refusal.locator(".native-text").isVisible(), false);

      // The page cannot load the file at its address: the card says so.
      const card = page.locator('.media-item[aria-label="clip.mp4"]');
      await card.locator(".media-thumb-unloadable").waitFor({ timeout: 60000 });
      assert.equal(await card.locator(".media-thumb-unloadable").textContent(), t.cannot);
      assert.equal(await card.locator(".media-failure-mark").count(), 1);
      if (shots) await page.screenshot({ path: join(shots, `media-unloadable-${lang}.png`) });
      await refusal.locator("summary").click();
      if (shots) await page.screenshot({ path: join(shots, `media-refusal-details-${lang}.png`) });

      // A surface from the clip: a timeline uses it, so proxies and HAP start.
      const remove_stage = await add_drop_stage(page);
      await pointer_drag(page, card, { x: 800, y: 150 });
      await remove_stage();
      await page.waitForFunction(() => window.__mediaJobs.started.some((key) => key.startsWith("create_video_proxy")) && window.__mediaJobs.started.some((key) => key.startsWith("optimize_video_to_hap")));
      const pill = page.locator(".proxy-status-pill");
      await pill.click();
      const dropdown = page.locator(".proxy-status-dropdown");
      await dropdown.waitFor();
      if (shots) await page.screenshot({ path: join(shots, `media-jobs-running-${lang}.png`) });

      // Cancel: stopping until the host's encode has answered, then held.
      await dropdown.getByRole("button", { name: t.cancel }).click();
      const calls = () => page.evaluate(() => window.__mediaJobs.cancels);
      assert.ok((await calls()).some((key) => key.startsWith("create_video_proxy|/usb/show/clip.mp4|")), JSON.stringify(await calls()));
      await dropdown.getByText(t.stopping).first().waitFor();
      // The HAP conversion is cancelled from its row, and stops the same way.
      await dropdown.locator(".proxy-status-row .media-icon-button").first().click();
      assert.ok((await calls()).some((key) => key === "optimize_video_to_hap|/usb/show/clip.mp4||hap"));
      assert.equal(await dropdown.getByText(t.stopping).count(), 2);
      if (shots) await page.screenshot({ path: join(shots, `media-jobs-stopping-${lang}.png`) });
      await page.evaluate(() => window.__mediaJobs.release());
      await dropdown.getByText(t.held).waitFor();
      await page.waitForFunction((stopping) => !document.querySelector(".proxy-status-dropdown")?.textContent?.includes(stopping), t.stopping);
      if (shots) await page.screenshot({ path: join(shots, `media-jobs-held-${lang}.png`) });

      // Held: the queue asks nothing more until Resume.
      const started = await page.evaluate(() => window.__mediaJobs.started.filter((key) => key.startsWith("create_video_proxy")).length);
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => window.__mediaJobs.started.filter((key) => key.startsWith("create_video_proxy")).length), started);
      await dropdown.getByRole("button", { name: t.resume }).click();
      await page.waitForFunction((count) => window.__mediaJobs.started.filter((key) => key.startsWith("create_video_proxy")).length > count, started);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
