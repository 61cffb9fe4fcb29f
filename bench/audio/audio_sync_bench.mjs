// How far the editor's audio runs behind the playhead in Debian's Chromium,
// in windows of time after a start and after a jump: a plain audio element
// started and then set to another time while playing (the floor, measured in
// the same run), and the editor's mixer on the engine media page: its first
// start (nothing learnt), a later start and a jump while playing. Prints the
// figures; asserts nothing.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..", "..", "ui");
const { chromium } = await import(join(ui, "node_modules", "playwright-core", "index.mjs"));
const { bundle_for_page } = await import(join(ui, "tests", "e2e", "bundle.mjs"));
const { serve_test_page } = await import(join(ui, "tests", "e2e", "test_page_server.mjs"));
const { make_media } = await import(join(ui, "tests", "e2e", "engine_media_files.mjs"));

const ROUNDS = Number(process.env.QIRO_BENCH_ROUNDS ?? 8);
const RECORD_MS = 4000;
const WINDOWS = [[400, 1000], [1000, 2000], [2000, 4000]];

const media = mkdtempSync(join(tmpdir(), "qiro-audio-bench-"));
make_media(media);
const script = await bundle_for_page(join(ui, "tests", "e2e", "engine_media_page.tsx"), "EngineMedia");
const server = await serve_test_page({ script, mediaDir: media });
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--autoplay-policy=no-user-gesture-required", "--mute-audio"],
});
const page = await browser.newPage();
await page.goto(`${server.origin}/`);
await page.evaluate((origin) => {
  window.bench = window.EngineMedia.start(document.getElementById("root"), { audioUrl: `${origin}/media/tone.ogg`, videoUrl: `${origin}/media/film.webm`, audioSourceIn: 1 }).bench;
}, server.origin);

const runs = { floorStart: [], floorJump: [], firstStart: [], laterStart: [], jump: [] };
for (let round = 0; round < ROUNDS; round += 1) {
  const floor = await page.evaluate((ms) => window.bench.floor(1.5, 6, ms), RECORD_MS);
  runs.floorStart.push(...floor.start);
  runs.floorJump.push(...floor.jump);
  await page.evaluate(() => window.bench.remount());
  runs.firstStart.push(...(await page.evaluate((ms) => window.bench.play(0.5, ms), RECORD_MS)));
  runs.laterStart.push(...(await page.evaluate((ms) => window.bench.play(0.5, ms), RECORD_MS)));
  runs.jump.push(...(await page.evaluate((ms) => window.bench.jump(5, ms), RECORD_MS)));
  await page.evaluate(() => window.bench.stop());
}
await browser.close();
server.close();
rmSync(media, { recursive: true, force: true });

const mean = (values) => (values.length === 0 ? NaN : values.reduce((sum, value) => sum + value, 0) / values.length);
const windowed = (samples, [from, to]) => samples.filter(([elapsed]) => elapsed >= from && elapsed < to).map(([, lag]) => lag);
console.log(`audio behind the playhead (ms, positive = behind), ${ROUNDS} rounds, mean per window after the event; ratio to the plain element's start`);
const floor = WINDOWS.map((range) => mean(windowed(runs.floorStart, range)));
for (const [name, label] of [["floorStart", "plain element, start (floor)"], ["floorJump", "plain element, jump"], ["firstStart", "mixer, first start"], ["laterStart", "mixer, later start"], ["jump", "mixer, jump while playing"]]) {
  const cells = WINDOWS.map((range, index) => {
    const value = mean(windowed(runs[name], range));
    return `${range[0] / 1000}-${range[1] / 1000} s: ${value.toFixed(1)} (${(value / floor[index]).toFixed(2)}x)`;
  });
  console.log(`${label}: ${cells.join(", ")}`);
}
