// A corner drag on the preview stage in Debian's Chromium: the main-thread
// work of each pointer move of the drag (the stage's update from the move's
// dispatch to its React commit, then the renderer's animation frame that
// draws it), on a project of 50 surfaces and 2,000 clips, printed against a
// 16 ms frame and against the same drag on 1 surface and 20 clips measured in
// the same run (the floor). Prints figures; asserts nothing.
import { join } from "node:path";
import { launch_chromium, here as e2e } from "../../ui/tests/e2e/browser.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";
import { serve_test_page } from "../../ui/tests/e2e/test_page_server.mjs";

const FRAME_MS = 16;
const MOVES = Number(process.env.QIRO_BENCH_MOVES || 120);

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

/** Per move: the time from its dispatch to its commit, and the animation-frame work of the first frame after that commit. */
function update_times({ moves, commits, frames }) {
  const byFrame = new Map();
  for (const f of frames) {
    const group = byFrame.get(f.frame) ?? { start: f.start, work: 0 };
    group.start = Math.min(group.start, f.start);
    group.work += f.end - f.start;
    byFrame.set(f.frame, group);
  }
  const groups = [...byFrame.values()].sort((a, b) => a.start - b.start);
  const times = { update: [], frame: [], total: [] };
  moves.forEach((t0, i) => {
    const next = moves[i + 1] ?? Infinity;
    const commit = commits.find((c) => c >= t0 && c < next);
    if (commit === undefined) return;
    const frame = groups.find((g) => g.start >= commit)?.work ?? 0;
    times.update.push(commit - t0);
    times.frame.push(frame);
    times.total.push(commit - t0 + frame);
  });
  for (const list of Object.values(times)) list.sort((a, b) => a - b);
  return times;
}

async function drag_run(browser, origin, surfaces, clips) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // A large project keeps a software renderer busy: every step may wait long for the page.
  page.setDefaultTimeout(300000);
  try {
    await page.goto(`${origin}/`);
    await page.evaluate((options) => window.StagePage.mount(options), { surfaces, clips });
    const handle = page.locator('[aria-label="bottomRight quad handle"]');
    await handle.waitFor();
    const box = await handle.boundingBox();
    const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.evaluate(() => {
      const m = window.StagePage.measured;
      m.moves.length = 0;
      m.commits.length = 0;
      m.frames.length = 0;
    });
    for (let i = 1; i <= MOVES; i += 1) {
      await page.mouse.move(start.x + i * 2, start.y + (i % 20) - 10);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    }
    await page.mouse.up();
    return update_times(await page.evaluate(() => window.StagePage.measured));
  } finally {
    await page.close();
  }
}

function line(label, times, floor) {
  const median = quantile(times, 0.5);
  const share = (ms) => `${((ms / FRAME_MS) * 100).toFixed(0)}%`;
  const over = times.filter((t) => t > FRAME_MS).length;
  const ratio = floor ? `, median ${(median / floor).toFixed(1)}x the floor` : " (floor)";
  console.log(
    `${label}: ${times.length} updates, median ${median.toFixed(2)} ms (${share(median)} of a 16 ms frame), p95 ${quantile(times, 0.95).toFixed(2)} ms (${share(quantile(times, 0.95))}), max ${times[times.length - 1].toFixed(2)} ms (${share(times[times.length - 1])}), ${over} over 16 ms${ratio}`,
  );
  return median;
}

const PARTS = [
  ["update", "stage update (move to commit)"],
  ["frame", "renderer frame"],
  ["total", "preview update (both)"],
];

const script = await bundle_for_page(join(e2e, "stage_page.tsx"), "StagePage");
const server = await serve_test_page({ script });
const browser = await launch_chromium();
try {
  const floor = await drag_run(browser, server.origin, 1, 20);
  const large = await drag_run(browser, server.origin, 50, 2000);
  for (const [key, name] of PARTS) {
    const median = line(`${name}, 1 surface, 20 clips`, floor[key]);
    line(`${name}, 50 surfaces, 2,000 clips`, large[key], median);
  }
} finally {
  await browser.close();
  server.close();
}
