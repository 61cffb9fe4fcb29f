// The preview renderer in Debian's Chromium with WebGL (SwiftShader): the
// shared edge-blend table that the native compositor is held to, alpha into
// transparent targets, canvas sizing, context loss, the frame-rate cap, bake
// renderers' size and diagnostics, framebuffers given back, and the same
// alpha treatment of video frames while playing and while paused.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { here, launch_chromium } from "./browser.mjs";
import { bundle_for_page } from "./bundle.mjs";
import { serve_test_page } from "./test_page_server.mjs";
import { differing_pixels, overlay_cases, overlay_mismatches } from "../../preview/test_output_blend_formula.mjs";

const table = JSON.parse(readFileSync(join(here, "..", "..", "..", "tests", "fixtures", "edge_blend", "edge_blend_cases.json"), "utf8"));

let media;
let server;
let browser;
let page;
const failures = [];

before(async () => {
  media = mkdtempSync(join(tmpdir(), "qiro-preview-renderer-"));
  // Half-transparent orange: straight RGB (200, 100, 50) at alpha 0.5.
  execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "color=c=0xC86432:s=64x36:r=30:d=6,format=yuva420p,colorchannelmixer=aa=0.5",
    "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-auto-alt-ref", "0", "-deadline", "realtime", "-cpu-used", "8",
    join(media, "alpha.webm"),
  ]);
  const script = await bundle_for_page(join(here, "preview_renderer_page.ts"), "PreviewPage");
  server = await serve_test_page({ script, mediaDir: media });
  browser = await launch_chromium();
  page = await browser.newPage();
  page.on("pageerror", (error) => failures.push(error.message));
  // The renderer's own warnings; the browser's driver notes and its favicon
  // request are not the renderer's.
  page.on("console", (message) => {
    const text = message.text();
    if (text.includes("GL Driver Message") || text.startsWith("Failed to load resource")) return;
    if (message.type() === "warning" || message.type() === "error") failures.push(text);
  });
  await page.goto(`${server.origin}/`);
});

after(async () => {
  await browser?.close();
  server?.close();
  if (media) rmSync(media, { recursive: true, force: true });
});

const pixel = (pixels, width, x, y) => pixels.slice((y * width + x) * 4, (y * width + x) * 4 + 4);

describe("edge blends against the shared table", () => {
  const { width, height } = table.target;
  for (const c of table.cases) {
    it(c.name, async () => {
      const pixels = await page.evaluate(({ c, width, height }) => window.PreviewPage.render_blend_case(c, width, height), { c, width, height });
      const wrong = [];
      for (const [x, y, expected] of c.samples) {
        const [r, g, b, a] = pixel(pixels, width, x, y);
        if ([r, g, b].some((v) => Math.abs(v - expected) > table.tolerance) || a !== 255) wrong.push(`${x},${y}: ${r},${g},${b},${a} wanted ${expected}`);
      }
      assert.deepEqual(wrong, []);
    });
  }
});

// The overlay is drawn by regions along its edges (a context without depth
// buffer draws it whole): every pixel, at region borders too, is darkened
// once, as the formula says and as the whole overlay does to the byte.
describe("the output blend overlay", () => {
  for (const c of overlay_cases) {
    it(`matches its formula at every pixel, and the overlay drawn whole: ${c.name}`, async () => {
      const [width, height] = [320, 180];
      const draw = (depthBuffer) =>
        page.evaluate(({ blend, width, height, depthBuffer }) => window.PreviewPage.render_overlay_case(blend, width, height, depthBuffer), { blend: c.blend, width, height, depthBuffer });
      const pixels = await draw(true);
      assert.deepEqual(overlay_mismatches(pixels, width, height, c.blend, table.tolerance), []);
      assert.deepEqual(differing_pixels(pixels, await draw(false), width), []);
    });
  }
});

describe("drawing into transparent targets", () => {
  it("keeps alpha once, not squared, on the plain path and through a surface", async () => {
    const result = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const quad = rect_to_quad({ x: 0, y: 0, width: 64 / 36, height: 1 });
      const plain = mount({ width: 64, height: 36, layers: [layer("half", quad, solid_canvas([255, 255, 255, 128]))] });
      const plainPixels = await plain.next_frame();
      plain.unmount();
      const surface = {
        id: "s", name: "s", enabled: true, sourceUv: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), sourceQuad: quad, transform: quad,
        blend: { enabled: false, gamma: 1, left: {}, right: {}, top: {}, bottom: {} },
      };
      const through = mount({ width: 64, height: 36, layers: [layer("white", quad, solid_canvas([255, 255, 255, 255]), 0.6)], options: { targets: () => [surface] } });
      const surfacePixels = await through.next_frame();
      through.unmount();
      const at = (pixels) => [...pixels.slice((18 * 64 + 32) * 4, (18 * 64 + 32) * 4 + 4)];
      return { plain: at(plainPixels), surface: at(surfacePixels) };
    });
    // The drawing buffer holds premultiplied colour, as the page compositor reads it.
    for (const [value, wanted] of [[result.plain, 128], [result.surface, 153]]) {
      for (const channel of value) assert.ok(Math.abs(channel - wanted) <= 2, `${value} wanted ${wanted}`);
    }
  });
});

describe("renderer upkeep", () => {
  it("assigns the canvas size only when it changes", async () => {
    const sets = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const mounted = mount({ width: 64, height: 36, layers: [layer("red", rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), solid_canvas([255, 0, 0, 255]))] });
      await mounted.next_frame();
      const counts = { width: 0, height: 0 };
      for (const name of ["width", "height"]) {
        const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
        Object.defineProperty(mounted.canvas, name, {
          get: () => own.get.call(mounted.canvas),
          set: (value) => {
            counts[name] += 1;
            own.set.call(mounted.canvas, value);
          },
        });
      }
      for (let i = 0; i < 5; i += 1) await mounted.next_frame();
      mounted.canvas.style.width = "80px";
      await mounted.next_frame();
      await mounted.next_frame();
      mounted.unmount();
      return counts;
    });
    // Five more frames of one size assign nothing; a new width assigns the width once.
    assert.deepEqual(sets, { width: 1, height: 0 });
  });

  // A still, and a video that never loads (as a seek that never ends leaves one).
  for (const source of ["still", "video that never loads"]) {
    it(`draws a paused, unchanged picture no more, until asked or resized: a ${source}`, async () => {
      const drawn = await page.evaluate(async (kind) => {
        const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
        const media = kind === "still" ? solid_canvas([255, 0, 0, 255]) : document.createElement("video");
        const mounted = mount({ width: 64, height: 36, layers: [layer("clip", rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), media)] });
        const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
        const grows = async () => {
          const from = mounted.statuses.length;
          for (let i = 0; i < 100 && mounted.statuses.length === from; i += 1) await wait(50);
          return mounted.statuses.length > from;
        };
        mounted.handle.triggerDraw();
        // The settling frames pass (a second of them at most); then two seconds of the idle cadence.
        await wait(2000);
        const settled = mounted.statuses.length;
        await wait(2000);
        const idle = mounted.statuses.length - settled;
        mounted.canvas.style.width = "80px";
        const resized = await grows();
        await wait(2000);
        mounted.handle.triggerDraw();
        const asked = await grows();
        mounted.unmount();
        return { idle, resized, asked };
      }, source);
      assert.deepEqual(drawn, { idle: 0, resized: true, asked: true });
    });
  }

  it("finishes its frames when the context keeps answering an error", { timeout: 30000 }, async () => {
    const before = failures.length;
    const finished = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const mounted = mount({ width: 64, height: 36, layers: [layer("text", rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), solid_canvas([255, 0, 0, 255]))] });
      await mounted.next_frame();
      // As a WebKit context can: an error on every call, never NO_ERROR.
      const gl = mounted.canvas.getContext("webgl");
      gl.getError = () => gl.INVALID_OPERATION;
      const frame = mounted.next_frame().then(() => true);
      const answer = await Promise.race([frame, new Promise((resolve) => setTimeout(() => resolve(false), 20000))]);
      mounted.unmount();
      return answer;
    });
    assert.equal(finished, true);
    // The failed uploads are reported, as they should be; they are this test's own.
    assert.ok(failures.slice(before).every((text) => text.startsWith("Preview texture upload failed.")), failures.slice(before).join("\n"));
    failures.splice(before);
  });

  it("draws again after its WebGL context is lost and restored", async () => {
    const result = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const mounted = mount({
        width: 64,
        height: 36,
        layers: [layer("red", rect_to_quad({ x: 0, y: 0, width: 64 / 36, height: 1 }), solid_canvas([255, 0, 0, 255]))],
        options: { isOpaqueBackground: () => true },
      });
      const before = await mounted.next_frame();
      const loss = mounted.canvas.getContext("webgl").getExtension("WEBGL_lose_context");
      const lost = new Promise((resolve) => mounted.canvas.addEventListener("webglcontextlost", resolve, { once: true }));
      loss.loseContext();
      await lost;
      // Restoring is allowed only once the loss event has finished dispatching.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const after = mounted.next_frame();
      loss.restoreContext();
      const pixels = await after;
      mounted.unmount();
      const at = (pixels) => [...pixels.slice((18 * 64 + 32) * 4, (18 * 64 + 32) * 4 + 4)];
      return { before: at(before), after: at(pixels) };
    });
    assert.deepEqual(result, { before: [255, 0, 0, 255], after: [255, 0, 0, 255] });
  });
});

describe("the frame-rate cap", () => {
  it("draws a 30 fps sequence on every second of the browser's 60 Hz frames, and expects that", async () => {
    const { frames, draws, expected, fps } = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      let draws = 0;
      let status = null;
      const mounted = mount({
        width: 320,
        height: 180,
        layers: [layer("red", rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), solid_canvas([255, 0, 0, 255]))],
        options: { isPlaying: () => true, maxRenderFps: () => 30, frameRenderedCallback: () => undefined, onStatus: (next) => {
          status = next;
          draws += 1;
        } },
      });
      // The browser's own frames, counted alongside: 180 of them, however
      // long a busy machine takes to give them.
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const first = draws;
      for (let frame = 0; frame < 180; frame += 1) await new Promise((resolve) => requestAnimationFrame(resolve));
      mounted.unmount();
      return { frames: 180, draws: draws - first, expected: status?.expectedFps, fps: status?.fps };
    });
    // Every second frame of 60 Hz, not every third: a frame whose time
    // stamp reads 33.3 ms after the last is due at the 33.33 ms of 30 fps.
    // A busy browser gives late frames, each of them due: more draws, never fewer.
    assert.ok(draws >= 0.45 * frames, `${draws} draws on ${frames} frames`);
    assert.ok(draws <= frames, `${draws} draws on ${frames} frames`);
    // At most half the display rate; what is drawn keeps up with what is
    // expected, so the automatic quality has no reason to step down.
    assert.ok(expected > 0 && expected <= 30, `expected ${expected} fps`);
    assert.ok(fps >= 0.85 * expected, `drew ${fps} fps, expected ${expected}`);
  });
});

describe("bake renderers", () => {
  it("keep the canvas at the bake's size at any quality, where a live renderer lowers it", async () => {
    const sizes = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const sizes = {};
      for (const bake of [false, true]) {
        const mounted = mount({
          width: 640,
          height: 360,
          layers: [layer("red", rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), solid_canvas([255, 0, 0, 255]))],
          options: { quality: () => "240p", isBake: () => bake },
        });
        await mounted.next_frame();
        sizes[bake ? "bake" : "live"] = [mounted.canvas.width, mounted.canvas.height];
        mounted.unmount();
      }
      return sizes;
    });
    // The encoder was opened at the bake's size; a smaller frame would be refused.
    assert.deepEqual(sizes, { live: [427, 240], bake: [640, 360] });
  });

  it("log a delivered frame when its readiness, layer count or canvas size changes", async () => {
    const logged = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const lines = [];
      const info = console.info;
      console.info = (...args) => {
        if (args[1] === "bake onFrameRendered") lines.push(args[2]);
        else info(...args);
      };
      const mounted = mount({
        width: 64,
        height: 36,
        layers: [layer("red", rect_to_quad({ x: 0, y: 0, width: 16 / 9, height: 1 }), solid_canvas([255, 0, 0, 255]))],
        options: { isBake: () => true },
      });
      await mounted.next_frame();
      await mounted.next_frame();
      mounted.canvas.style.width = "80px";
      await mounted.next_frame();
      mounted.unmount();
      console.info = info;
      return lines.map((line) => [line.ready, line.delivered, line.layers, line.width, line.height]);
    });
    assert.deepEqual(logged, [[true, true, 1, 64, 36], [true, true, 1, 80, 36]]);
  });
});

describe("sequence framebuffers", () => {
  it("are given back when the renderer shows another sequence", async () => {
    const deleted = await page.evaluate(async () => {
      const { mount, layer, solid_canvas, rect_to_quad } = window.PreviewPage;
      const quad = rect_to_quad({ x: 0, y: 0, width: 64 / 36, height: 1 });
      const surface = {
        id: "s", name: "s", enabled: true, sourceUv: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), sourceQuad: quad, transform: quad,
        blend: { enabled: false, gamma: 1, left: {}, right: {}, top: {}, bottom: {} },
      };
      let sequenceId = "first";
      const mounted = mount({
        width: 64,
        height: 36,
        layers: [layer("red", quad, solid_canvas([255, 0, 0, 255]))],
        options: { targets: () => [surface], sequence: () => ({ id: sequenceId, width: 64, height: 36 }) },
      });
      await mounted.next_frame();
      const gl = mounted.canvas.getContext("webgl");
      const own = gl.deleteFramebuffer.bind(gl);
      let count = 0;
      gl.deleteFramebuffer = (framebuffer) => {
        count += 1;
        own(framebuffer);
      };
      await mounted.next_frame();
      const kept = count;
      sequenceId = "second";
      await mounted.next_frame();
      await mounted.next_frame();
      const afterSwitch = count;
      mounted.unmount();
      return { kept, afterSwitch };
    });
    // The same sequence keeps its framebuffer; after the switch only the second one is held.
    assert.deepEqual(deleted, { kept: 0, afterSwitch: 1 });
  });
});

describe("video frames with alpha", () => {
  it("have the same straight alpha while playing as while paused", async () => {
    const result = await page.evaluate(async (url) => {
      const { mount, layer, rect_to_quad } = window.PreviewPage;
      const video = document.createElement("video");
      video.muted = true;
      video.loop = true;
      video.crossOrigin = "anonymous";
      video.src = url;
      await new Promise((resolve, reject) => {
        video.addEventListener("canplay", resolve, { once: true });
        video.addEventListener("error", () => reject(new Error("video failed")), { once: true });
      });
      let playing = false;
      const mounted = mount({
        width: 64,
        height: 36,
        layers: [layer("alpha", rect_to_quad({ x: 0, y: 0, width: 64 / 36, height: 1 }), video, 1, "video")],
        options: { isOpaqueBackground: () => true, isPlaying: () => playing },
      });
      const at = (pixels) => [...pixels.slice((18 * 64 + 32) * 4, (18 * 64 + 32) * 4 + 4)];
      // The element may present its first frame after "canplay": the paused
      // renderer takes it when it arrives.
      let paused = at(await mounted.next_frame());
      for (const start = performance.now(); paused[0] === 0 && performance.now() - start < 30000; ) paused = at(await mounted.next_frame());
      await video.play();
      playing = true;
      // A few frames drawn while the element plays.
      for (let frame = 0; frame < 5; frame += 1) await mounted.next_frame();
      const played = at(await mounted.next_frame());
      playing = false;
      video.pause();
      mounted.unmount();
      return { paused, played };
    }, `${server.origin}/media/alpha.webm`);
    // Orange at half alpha over black: about (100, 50, 25); premultiplying once more would halve it again.
    for (const [index, wanted] of [100, 50, 25].entries()) {
      assert.ok(Math.abs(result.paused[index] - wanted) <= 8, `paused ${result.paused}`);
      assert.ok(Math.abs(result.played[index] - result.paused[index]) <= 3, `played ${result.played} paused ${result.paused}`);
    }
  });
});

describe("the page", () => {
  it("logged no errors or warnings", () => {
    assert.deepEqual(failures, []);
  });
});
