// The preview renderer benchmark in Chromium (SwiftShader) at 1080p: the
// figures of renderer_figures.mjs. Prints ratios; asserts nothing.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launch_chromium } from "../../ui/tests/e2e/browser.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";
import { serve_test_page } from "../../ui/tests/e2e/test_page_server.mjs";
import { print_renderer_figures } from "./renderer_figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frames = Number(process.env.QIRO_BENCH_FRAMES || 20);
const script = await bundle_for_page(join(here, "renderer_bench_page.ts"), "RendererBench");
const server = await serve_test_page({ script });
const browser = await launch_chromium();
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`${server.origin}/`);
  await print_renderer_figures((name, ...args) => page.evaluate(({ name, args }) => window.RendererBench[name](...args), { name, args }), frames);
} finally {
  await browser.close();
  server.close();
}
