// The editor page in Debian's Chromium (the fake host's desktop mode) with a
// show open: the main thread's busy time per second while paused, read from
// the browser's own counters over a few seconds, and the same while
// playing, as the floor it is set against. Usage: node
// bench/page_cpu/editor_idle_chromium.mjs [seconds]  (after `npm run build` in ui/)
import { join } from "node:path";
import { fakeHostScript, here, page_session, splash_removed } from "../../ui/tests/e2e/browser.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

const seconds = Number(process.argv[2] ?? 5);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const session = await page_session();
try {
  const shows = await bundle_for_page(join(here, "output_show.ts"), "OutputShow");
  const { page } = await session.open({ initScript: fakeHostScript });
  await page.getByRole("main", { name: "QIRO editor" }).waitFor();
  await splash_removed(page);
  await page.addScriptTag({ content: shows });
  await page.evaluate(() => {
    window.__fakeHost.files["/shows/idle.qiro"] = window.OutputShow.show_text("idle", [[0, 60, "#ff0000"]]);
    window.__fakeHost.openAnswer = "/shows/idle.qiro";
  });
  await page.getByRole("button", { name: "File", exact: true }).click();
  await page.getByRole("menuitem", { name: "Open", exact: true }).click();
  await page.locator(".timeline-clip").first().waitFor();
  await pause(3000);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => {
    const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    return metrics.TaskDuration;
  };
  const per_second = async () => {
    const before = await busy();
    await pause(seconds * 1000);
    return (await busy()) - before;
  };
  const paused = (await per_second()) / seconds;
  await page.locator(".preview-play-button").click();
  const playing = (await per_second()) / seconds;
  await page.locator(".preview-play-button").click();
  console.log(`editor main thread busy: paused ${(paused * 1000).toFixed(0)} ms/s, playing ${(playing * 1000).toFixed(0)} ms/s, paused/playing ${(paused / playing).toFixed(3)}`);
} finally {
  await session.close();
}
