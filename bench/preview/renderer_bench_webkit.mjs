// The preview renderer benchmark in WebKitGTK, the editor's own webview: the
// built program under Xvfb, driven through WebKitWebDriver, on a blank page
// of its own origin (so the editor's own preview does not draw meanwhile),
// with the same page and figures as in Chromium. Prints ratios; asserts nothing.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";
import { print_renderer_figures } from "./renderer_figures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const frames = Number(process.env.QIRO_BENCH_FRAMES || 20);
const client = webDriverClient(process.env.QIRO_BENCH_DRIVER, { timeoutMs: 600000 });
const script = await bundle_for_page(join(here, "renderer_bench_page.ts"), "RendererBench");
try {
  await client.openSession(process.env.QIRO_BENCH_BINARY);
  await client.call("POST", `/session/${client.session}/timeouts`, { script: 600000 });
  await until("the editor to load", () => client.script("return !!window.__QIRO_HOST__ && document.readyState === 'complete'"));
  // A path of the program's origin that serves no page: an empty document.
  await client.call("POST", `/session/${client.session}/url`, { url: "qiro://localhost/renderer-bench" });
  await until("the blank page", () => client.script("return document.readyState === 'complete'"));
  await client.script(`${script}\nwindow.RendererBench = RendererBench; document.body.replaceChildren(); return true;`);
  const run = (name, ...args) =>
    client.asyncScript(`const done = arguments[arguments.length - 1];
      Promise.resolve(window.RendererBench[arguments[0]](...arguments[1])).then(done, (error) => done({ error: String(error) }));`, [name, args]);
  await print_renderer_figures(run, frames);
} finally {
  await client.closeSession();
}
