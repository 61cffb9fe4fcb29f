// The preview renderer in WebKitGTK, the editor's own webview: the built
// program under Xvfb on a blank page of its origin, drawing the shared
// edge-blend table, and the output overlay by its regions the same to the
// byte as drawn whole (WebKit's own rounding keeps its overlay a few levels
// off the formula near some edges, as it always has, so the formula is
// checked in Chromium).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const { bundle_for_page } = await import(path.join(root, "ui/tests/e2e/bundle.mjs"));
const { differing_pixels, overlay_cases } = await import(path.join(root, "ui/preview/test_output_blend_formula.mjs"));
const table = JSON.parse(readFileSync(path.join(root, "tests/fixtures/edge_blend/edge_blend_cases.json"), "utf8"));
const client = webDriverClient(process.env.QIRO_E2E_DRIVER, { timeoutMs: 120000 });
const { check, passed } = checkList();

// WebDriver carries JSON, which has no NaN: it travels as text.
const NAN = "__NaN";
const encode = (value) => JSON.stringify(value, (_, v) => (typeof v === "number" && Number.isNaN(v) ? NAN : v));
const render = (name, ...args) =>
  client.asyncScript(
    `const done = arguments[arguments.length - 1];
     const args = JSON.parse(arguments[1], (_, v) => (v === "${NAN}" ? NaN : v));
     window.PreviewPage[arguments[0]](...args).then(done, (error) => done({ error: String(error) }));`,
    [name, encode(args)],
  );

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => client.script("return !!window.__QIRO_HOST__ && document.readyState === 'complete'"), 60000);
  // A path of the program's origin that serves no page: an empty document
  // where the editor's own preview does not draw.
  await client.call("POST", `/session/${client.session}/url`, { url: "qiro://localhost/preview-renderer-test" });
  await until("the blank page", () => client.script("return document.readyState === 'complete'"));
  const page = await bundle_for_page(path.join(root, "ui/tests/e2e/preview_renderer_page.ts"), "PreviewPage");
  await client.script(`${page}\nwindow.PreviewPage = PreviewPage; document.body.replaceChildren(); return true;`);

  await check("the edge-blend table", async () => {
    const { width, height } = table.target;
    const wrong = [];
    for (const c of table.cases) {
      const pixels = await render("render_blend_case", c, width, height);
      for (const [x, y, expected] of c.samples) {
        const o = (y * width + x) * 4;
        if ([0, 1, 2].some((i) => Math.abs(pixels[o + i] - expected) > table.tolerance) || pixels[o + 3] !== 255) wrong.push(`${c.name} ${x},${y}: ${pixels.slice(o, o + 4)} wanted ${expected}`);
      }
    }
    assert.deepEqual(wrong, []);
  });
  for (const c of overlay_cases) {
    await check(`the output overlay drawn by regions is the overlay drawn whole: ${c.name}`, async () => {
      const [width, height] = [320, 180];
      const regions = await render("render_overlay_case", c.blend, width, height, true);
      const whole = await render("render_overlay_case", c.blend, width, height, false);
      assert.deepEqual(differing_pixels(regions, whole, width), []);
    });
  }
} finally {
  await client.closeSession();
}
console.log(`${passed.length} passed, 0 failed`);
