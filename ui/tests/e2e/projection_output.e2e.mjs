// The output page follows the editor over the broadcast channel, two pages
// of one browser profile: the editor opens its outputs (the fake host plays
// the window commands), the output page shows the script render, and follows
// a seek, playback started from the output page's own Space key, and a new
// project; it draws at its output's render quality; a ready baked video is
// preferred, and a failing one gives way to the live render.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { editor_ready, fakeHostScript, here, page_session } from "./browser.mjs";
import { bundle_for_page } from "./bundle.mjs";

const shots = process.env.QIRO_SCREENSHOTS;
let session;
let shows;
before(async () => {
  session = await page_session();
  shows = await bundle_for_page(join(here, "output_show.ts"), "OutputShow");
});
after(async () => {
  await session?.close();
});

const RED = [255, 0, 0];
const GREEN = [0, 255, 0];
const BLUE = [0, 0, 255];
const WHITE = [255, 255, 255];

// The colour at the window's centre, from a real screenshot of the page.
async function centre_colour(page) {
  const shot = (await page.screenshot()).toString("base64");
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    return [...context.getImageData(image.width / 2, image.height / 2, 1, 1).data.slice(0, 3)];
  }, shot);
}

async function until_colour(page, wanted, what) {
  let last;
  for (const start = Date.now(); Date.now() - start < 60000; ) {
    last = await centre_colour(page);
    if (last.every((value, i) => Math.abs(value - wanted[i]) <= 40)) return;
    await page.waitForTimeout(100);
  }
  assert.fail(`${what}: the centre is ${last}, wanted ${wanted}`);
}

async function until_canvas_size(canvas, wanted) {
  let size;
  for (const start = Date.now(); Date.now() - start < 60000; ) {
    size = await canvas.evaluate((element) => [element.width, element.height]);
    if (size[0] === wanted[0] && size[1] === wanted[1]) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`the canvas is backed by ${size}, wanted ${wanted}`);
}

// The editor with the fake host and the native engine switched off, so the
// output page draws with the script renderer.
async function open_editor() {
  const opened = await session.open({ initScript: fakeHostScript });
  await opened.page.evaluate(() => localStorage.setItem("qiro.useNativeEngine", "0"));
  await opened.page.reload();
  await editor_ready(opened.page);
  return opened;
}

async function open_project(page, path, text) {
  await page.evaluate(({ path, text }) => {
    window.__fakeHost.files[path] = text;
    window.__fakeHost.openAnswer = path;
  }, { path, text });
  await page.getByRole("button", { name: "File", exact: true }).click();
  await page.getByRole("menuitem", { name: "Open", exact: true }).click();
}

async function project_text(page, ...args) {
  await page.addScriptTag({ content: shows });
  return page.evaluate((args) => window.OutputShow.show_text(...args), args);
}

describe("the output page", () => {
  it("follows the editor: its snapshot, a seek, playback from its own Space key, a new project", async () => {
    const { context, page: editor, errors } = await open_editor();
    const show = await project_text(editor, "show", [[0, 1, "#ff0000"], [1, 2, "#00ff00"], [3, 7, "#0000ff"]]);
    await open_project(editor, "/shows/show.qiro", show);
    await editor.getByRole("button", { name: "Output", exact: true }).click();

    const output = await context.newPage();
    const outputErrors = [];
    output.on("pageerror", (error) => outputErrors.push(error.message));
    await output.goto(`${session.server.origin}/index.html?window=projection-output&displayId=0%3A0%3A1920x1080`);
    await output.locator(".projection-output-canvas[data-render-surface='projection-webview'] canvas.preview-webgl").waitFor();
    await until_colour(output, RED, "the snapshot at 0 s");

    // Paused, the move to the beginning goes to the all-surface in point, 2 s.
    await editor.getByRole("button", { name: "Move to beginning" }).click();
    await until_colour(output, GREEN, "the seek to 2 s");

    await output.keyboard.press("Space");
    await editor.getByRole("button", { name: "Pause" }).waitFor();
    await until_colour(output, BLUE, "playing past 3 s");
    await output.keyboard.press("Space");
    await editor.getByRole("button", { name: "Play" }).waitFor();

    await open_project(editor, "/shows/white.qiro", await project_text(editor, "white", [[0, 10, "#ffffff"]]));
    await until_colour(output, WHITE, "the new project");
    assert.deepEqual(errors, []);
    assert.deepEqual(outputErrors, []);
    await context.close();
  });

  it("draws at the render quality set on its output in the editor's inspector", async () => {
    const { context, page: editor, errors } = await open_editor();
    await open_project(editor, "/shows/quality.qiro", await project_text(editor, "quality", [[0, 10, "#ff0000"]]));
    await editor.getByRole("tab", { name: "Projection" }).click();
    await editor.locator(".projection-output-button").first().click();
    await editor.getByRole("button", { name: "Show inspector" }).click();
    await editor.getByLabel("Render quality").selectOption("240p");
    await editor.getByRole("button", { name: "Output", exact: true }).click();

    const output = await context.newPage();
    await output.goto(`${session.server.origin}/index.html?window=projection-output&displayId=0%3A0%3A1920x1080`);
    const canvas = output.locator(".projection-output-canvas[data-render-surface='projection-webview'] canvas.preview-webgl");
    await canvas.waitFor();
    // The 1280 x 800 window's canvas is backed by 240 rows, the editor's own output quality being full.
    await until_canvas_size(canvas, [384, 240]);
    await until_colour(output, RED, "the picture at 240p");
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("prefers a ready baked video, and falls back to the live render when it fails", async () => {
    const { context, page: editor } = await open_editor();
    // The fake host's asset addresses lead nowhere, so the baked video fails.
    const show = await project_text(editor, "baked", [[0, 10, "#ff0000"]], { path: "/bakes/output.mp4" });
    await open_project(editor, "/shows/baked.qiro", show);
    await editor.getByRole("button", { name: "Output", exact: true }).click();
    const output = await context.newPage();
    // The file is there; only its video fails.
    await output.addInitScript(() => {
      window.__fakeHost.files["/bakes/output.mp4"] = "";
    });
    const logs = [];
    output.on("console", (message) => logs.push(message.text()));
    await output.goto(`${session.server.origin}/index.html?window=projection-output&displayId=0%3A0%3A1920x1080`);
    await output.locator(".projection-output-canvas[data-render-surface='projection-webview']").waitFor();
    assert.ok(logs.some((line) => line.startsWith("Projection output using baked output.")), logs.join("\n"));
    assert.ok(logs.some((line) => line.startsWith("Projection output baked video failed; falling back to live render.")), logs.join("\n"));
    await until_colour(output, RED, "the live render");
    await context.close();
  });
});

describe("the editor's bake", () => {
  // At 240p the frames keep the bake's size: only the picture behind them is drawn smaller.
  for (const quality of ["full", "240p"]) it(`bakes an output on the script road: every frame shows the project at its own time (${quality})`, async () => {
    const { page: editor, context, errors } = await open_editor();
    // 2.0-2.2 s at 30 fps: three red frames, then three blue ones.
    const show = JSON.parse(await project_text(editor, "bake", [[2, 0.09, "#ff0000"], [2.09, 0.2, "#0000ff"]]));
    show.project.allSurfaceOutPoint = 2.2;
    show.project.outputs[0].renderQuality = quality;
    await open_project(editor, "/shows/bake.qiro", JSON.stringify(show));
    await editor.evaluate(() => {
      window.__fakeHost.bakeWriteDelayMs = 200;
    });
    await editor.getByRole("tab", { name: "Projection" }).click();
    await editor.getByRole("button", { name: "Cache All" }).click();
    // While it runs, the hidden view stays off the screen. A page busy with
    // frames may answer no box at first: asked again until it does.
    const hidden = editor.locator(".output-bake-renderer .projection-output-canvas");
    let view = null;
    for (const start = Date.now(); !view && Date.now() - start < 60000; ) view = await hidden.boundingBox();
    assert.ok(view && view.x + view.width <= 0, JSON.stringify(view));
    if (shots) await editor.screenshot({ path: join(shots, `editor-bake-running-${quality}-en.png`) });
    await editor.getByText("ready", { exact: true }).waitFor({ timeout: 60000 });
    const frames = await editor.evaluate(() => window.__fakeHost.bakeFrames);
    assert.equal(frames.length, 6, JSON.stringify(frames));
    // A 1920 x 1080 frame travels in one layout for the whole bake: 4:2:0
    // where its pass paid off against the crossing at the start, else RGBA.
    const format = frames[0].format;
    assert.ok(["yuv420p", "rgba"].includes(format), format);
    frames.forEach((frame, index) => {
      assert.deepEqual([frame.width, frame.height, frame.format, frame.bytes], [1920, 1080, format, 1920 * 1080 * (format === "yuv420p" ? 1.5 : 4)]);
      const wanted = index < 3 ? RED : BLUE;
      assert.ok(frame.rgb.every((value, i) => Math.abs(value - wanted[i]) <= 40), `frame ${index}: ${frame.rgb}, wanted ${wanted}`);
    });
    // The hidden views are gone once the bake is done.
    assert.equal(await editor.locator(".output-bake-renderer").count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
