// Frame time of the preview renderer in Chromium (SwiftShader) at 1080p for
// 1, 8 and 32 edge-blended surfaces, printed beside a plain one-quad draw on
// the same kind of context. Prints ratios; asserts nothing.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launch_chromium } from "../../ui/tests/e2e/browser.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";
import { serve_test_page } from "../../ui/tests/e2e/test_page_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frames = Number(process.env.QIRO_BENCH_FRAMES || 20);
const script = await bundle_for_page(join(here, "renderer_bench_page.ts"), "RendererBench");
const server = await serve_test_page({ script });
const browser = await launch_chromium();
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`${server.origin}/`);
  const floor = await page.evaluate((frames) => window.RendererBench.plain_quad_ms(frames), frames);
  console.log(`plain quad, 1920x1080: ${floor.toFixed(2)} ms per frame (floor)`);
  for (const count of [1, 8, 32]) {
    const ms = await page.evaluate(({ count, frames }) => window.RendererBench.renderer_frame_ms(count, frames), { count, frames });
    console.log(`preview renderer, ${count} surface(s): ${ms.toFixed(2)} ms per frame, ${(ms / floor).toFixed(1)}x the floor`);
  }
} finally {
  await browser.close();
  server.close();
}
