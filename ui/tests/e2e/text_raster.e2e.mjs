// Text clips rasterised on a real 2D canvas in Debian's Chromium: the planes
// have the right size, are not empty, and the alpha plane is the glyph coverage.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launch_chromium } from "./browser.mjs";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

let browser;
let bundle;
before(async () => {
  const out = mkdtempSync(join(tmpdir(), "qiro-text-"));
  const file = join(out, "text_raster.js");
  execFileSync(join(ui, "node_modules", ".bin", "rolldown"), [join(ui, "project", "text_raster.ts"), "--file", file, "--format", "iife", "--name", "QiroText"], { cwd: ui, stdio: "ignore" });
  bundle = readFileSync(file, "utf8");
  rmSync(out, { recursive: true, force: true });
  browser = await launch_chromium();
});
after(async () => {
  await browser?.close();
});

describe("text rasterisation", () => {
  it("fills planes of the render size whose alpha is the glyph coverage", async () => {
    const page = await browser.newPage();
    await page.setContent("<!doctype html><html><body></body></html>");
    await page.addScriptTag({ content: bundle });
    const result = await page.evaluate(() => {
      const { rasterize_text_clip } = window.QiroText;
      const clip = { type: "text", text: "QIRO\nlight", fontFamily: "sans-serif", fontSize: 40, fontWeight: 700, color: "#ffffff", textAlign: "center" };
      const w = 201;
      const h = 101;
      const base64 = rasterize_text_clip(clip, w, h, 1);
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      // The same drawing on a canvas of our own gives the expected coverage.
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext("2d");
      context.fillStyle = clip.color;
      context.font = "700 40px sans-serif";
      context.textAlign = "center";
      context.textBaseline = "middle";
      context.fillText("QIRO", w / 2, h / 2 - 24);
      context.fillText("light", w / 2, h / 2 + 24);
      const coverage = context.getImageData(0, 0, w, h).data;
      const cw = Math.ceil(w / 2);
      const ch = Math.ceil(h / 2);
      const alpha = bytes.subarray(w * h + 2 * cw * ch);
      let mismatches = 0;
      let covered = 0;
      let opaqueLuma = 0;
      for (let i = 0; i < w * h; i += 1) {
        if (alpha[i] !== coverage[i * 4 + 3]) mismatches += 1;
        if (alpha[i] > 0) covered += 1;
        if (alpha[i] === 255 && bytes[i] === 235) opaqueLuma += 1;
      }
      const opaque = Array.from(alpha).filter((a) => a === 255).length;
      return { length: bytes.length, expected: 2 * w * h + 2 * cw * ch, mismatches, covered, opaque, opaqueLuma };
    });
    assert.equal(result.length, result.expected);
    assert.ok(result.covered > 200, `only ${result.covered} covered pixels`);
    assert.equal(result.mismatches, 0);
    assert.equal(result.opaqueLuma, result.opaque);
    await page.close();
  });
});
