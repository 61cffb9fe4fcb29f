// A clip drag across a 2,000-clip project in Debian's Chromium: the time of
// each preview update and of each React commit during the drag, against a
// 16 ms frame and against the same drag on a 20-clip project measured in the
// same run. Prints the figures; asserts nothing.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "ui");
const { chromium } = await import(join(ui, "node_modules", "playwright-core", "index.mjs"));
const { serve_dist } = await import(join(ui, "tests", "e2e", "static_server.mjs"));

const FRAME_MS = 16;
const MOVES = 120;

const out = mkdtempSync(join(tmpdir(), "qiro-drag-bench-"));
execFileSync(join(ui, "node_modules", ".bin", "vite"), ["build", "--config", "tests/e2e/timeline/vite.config.ts"], {
  cwd: ui,
  env: { ...process.env, QIRO_HARNESS_OUT: out, QIRO_HARNESS_PROFILE: "1" },
  stdio: "ignore",
});
execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=30", "-c:v", "libvpx", "-b:v", "200k", join(out, "clip.webm")]);
const server = await serve_dist(out);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});

/** One press, MOVES moves right and down across the layers, one release. */
async function drag_run(clips) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${server.origin}/index.html?clips=${clips}&quality=full&video=${encodeURIComponent(`${server.origin}/clip.webm`)}`);
  await page.waitForSelector('.timeline-clip[data-clip-id="clip-1-2"]');
  // Away from the text clip, whose rasterisation would dominate; the strips settle first.
  await page.evaluate(() => window.__harness.store.setCurrentTime(30));
  await page.waitForTimeout(3000);
  const clip = await page.locator('.timeline-clip[data-clip-id="clip-1-2"]').boundingBox();
  const rows = await page.locator(".timeline-scroll").boundingBox();
  const from = { x: clip.x + clip.width / 2, y: clip.y + clip.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.evaluate(() => {
    window.__harness.measured.previewUpdates.length = 0;
    window.__harness.measured.commits.length = 0;
  });
  for (let i = 1; i <= MOVES; i += 1) {
    const x = from.x + i * 6;
    const y = Math.min(rows.y + rows.height - 10, from.y + Math.round(i / 10) * 8);
    await page.mouse.move(x, y);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  }
  const during = await page.evaluate(() => ({ ...window.__harness.measured }));
  await page.mouse.up();
  await page.close();
  return during;
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  const total = values.reduce((sum, value) => sum + value, 0);
  return { count: values.length, mean: values.length ? total / values.length : 0, median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] ?? 0, over: values.filter((v) => v > FRAME_MS).length };
}

function line(label, figures, floor) {
  const ratio = (value) => (value / FRAME_MS).toFixed(3);
  const scale = floor.median > 0 ? (figures.median / floor.median).toFixed(1) : "-";
  console.log(
    `${label}: ${figures.count} over the drag; median ${figures.median.toFixed(2)} ms (${ratio(figures.median)} frame), ` +
      `p95 ${figures.p95.toFixed(2)} ms (${ratio(figures.p95)} frame), max ${figures.max.toFixed(2)} ms (${ratio(figures.max)} frame); ` +
      `${figures.over} above ${FRAME_MS} ms; median ${scale}x the 20-clip floor`,
  );
}

try {
  const floor = await drag_run(20);
  const large = await drag_run(2000);
  console.log(`clip drag of ${MOVES} moves, frame ${FRAME_MS} ms`);
  line("preview update, 2000 clips", stats(large.previewUpdates), stats(floor.previewUpdates));
  line("React commit, 2000 clips", stats(large.commits), stats(floor.commits));
  line("preview update, 20 clips (floor)", stats(floor.previewUpdates), stats(floor.previewUpdates));
  line("React commit, 20 clips (floor)", stats(floor.commits), stats(floor.commits));
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
