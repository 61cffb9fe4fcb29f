// The timeline and the inspector in Debian's Chromium on a seeded 200-clip
// project: drags with snapping, trims, fades, layer moves, media drops with
// their ghost, undo of each, and inspector edits reaching the preview state.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serve_dist } from "./static_server.mjs";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const out = mkdtempSync(join(tmpdir(), "qiro-timeline-"));

let browser;
let server;
let page;

before(async () => {
  execFileSync(join(ui, "node_modules", ".bin", "vite"), ["build", "--config", "tests/e2e/timeline/vite.config.ts"], {
    cwd: ui,
    env: { ...process.env, QIRO_HARNESS_OUT: out },
    stdio: "ignore",
  });
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=30", "-c:v", "libvpx", "-b:v", "200k", join(out, "clip.webm")]);
  server = await serve_dist(out);
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(out, { recursive: true, force: true });
});

beforeEach(async () => {
  await page?.close();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("pageerror", (error) => assert.fail(`page error: ${error.message}`));
  await page.goto(`${server.origin}/index.html?video=${encodeURIComponent(`${server.origin}/clip.webm`)}`);
  await page.waitForSelector('.timeline-clip[data-clip-id="clip-1-2"]');
});

const clip = (id) => page.evaluate((clipId) => {
  for (const layer of window.__harness.store.getState().project.sequences[0].videoLayers) {
    const found = layer.clips.find((c) => c.id === clipId);
    if (found) return { start: found.start, duration: found.duration, sourceIn: found.sourceIn, fadeIn: found.fadeIn, fadeOut: found.fadeOut, opacity: found.opacity, layer: layer.id };
  }
  return null;
}, id);
const undo_depth = () => page.evaluate(() => window.__harness.store.getState().undoStack.length);
const undo = () => page.evaluate(() => window.__harness.store.undo());
const layer_order = () => page.evaluate(() => window.__harness.store.getState().project.sequences[0].videoLayers.map((l) => l.id));

async function box(selector) {
  const found = await page.locator(selector).first().boundingBox();
  assert.ok(found, `${selector} is on screen`);
  return found;
}

/** A media card, scrolled into the library's view: the pointer only reaches what is on screen. */
async function card_box(id) {
  await page.locator(`.media-item[data-media-item-id="${id}"]`).scrollIntoViewIfNeeded();
  return box(`.media-item[data-media-item-id="${id}"]`);
}

/** A press, moves in small steps, and a release. */
async function drag(from, to, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

describe("timeline drags", () => {
  it("moves a clip with snapping and undoes the move", async () => {
    const body = await box('.timeline-clip[data-clip-id="clip-1-2"]');
    const y = body.y + body.height / 2;
    // 9 px is 0.75 s at 12 px/s: the end comes within 8 px of the next clip's start at 17 s.
    await drag({ x: body.x + 20, y }, { x: body.x + 29, y });
    assert.deepEqual(await clip("clip-1-2"), { ...(await clip("clip-1-2")), start: 13, layer: "layer-1" });
    assert.equal(await undo_depth(), 1);
    await page.evaluate(() => window.__harness.view.setState((view) => ({ ...view, snapEnabled: false })));
    await drag({ x: body.x + 20, y }, { x: body.x + 29, y });
    assert.equal((await clip("clip-1-2")).start, 13.75);
    await undo();
    await undo();
    assert.equal((await clip("clip-1-2")).start, 12);
    assert.equal(await undo_depth(), 0);
  });

  it("moves a clip to another layer and onto a new layer between layers", async () => {
    const body = await box('.timeline-clip[data-clip-id="clip-1-2"]');
    const lane = await box('.clip-lane[data-layer-id="layer-2"]');
    await drag({ x: body.x + 20, y: body.y + 10 }, { x: body.x + 20, y: lane.y + lane.height / 2 });
    assert.equal((await clip("clip-1-2")).layer, "layer-2");
    await undo();
    assert.equal((await clip("clip-1-2")).layer, "layer-1");
    const boundary = (await box('.timeline-layer-row[data-layer-id="layer-3"]')).y;
    await drag({ x: body.x + 20, y: body.y + 10 }, { x: body.x + 20, y: boundary + 3 });
    const order = await layer_order();
    assert.equal(order.length, 9);
    assert.equal((await clip("clip-1-2")).layer, order[3]);
    await undo();
    assert.deepEqual(await layer_order(), ["layer-0", "layer-1", "layer-2", "layer-3", "layer-4", "layer-5", "layer-6", "layer-7"]);
    assert.deepEqual(await clip("clip-1-2"), { start: 12, duration: 4, sourceIn: 2, fadeIn: 0, fadeOut: 0, opacity: 1, layer: "layer-1" });
  });

  it("trims both ends, stopping at the source's beginning and snapping, and undoes each", async () => {
    const body = await box('.timeline-clip[data-clip-id="clip-1-3"]');
    const y = body.y + body.height / 2;
    // 36 px left would reveal time before the source: the start stops at 15 s, where source in is 0.
    await drag({ x: body.x + 2, y }, { x: body.x - 34, y });
    assert.deepEqual(await clip("clip-1-3"), { ...(await clip("clip-1-3")), start: 15, duration: 6, sourceIn: 0 });
    const trimmed = await box('.timeline-clip[data-clip-id="clip-1-3"]');
    // 11 px right of 21 s is 21.92 s, which snaps to the next clip's start at 22 s.
    await drag({ x: trimmed.x + trimmed.width - 2, y }, { x: trimmed.x + trimmed.width + 9, y });
    assert.deepEqual(await clip("clip-1-3"), { ...(await clip("clip-1-3")), start: 15, duration: 7, sourceIn: 0 });
    assert.equal(await undo_depth(), 2);
    await undo();
    assert.equal((await clip("clip-1-3")).duration, 6);
    await undo();
    assert.deepEqual(await clip("clip-1-3"), { ...(await clip("clip-1-3")), start: 17, duration: 4, sourceIn: 2 });
  });

  it("drags the fade handles up to half the clip and undoes them", async () => {
    await page.click('.timeline-clip[data-clip-id="clip-1-2"]');
    const fadeIn = await box('.timeline-clip[data-clip-id="clip-1-2"] .timeline-clip-fade-handle.in');
    await drag({ x: fadeIn.x + 4, y: fadeIn.y + 4 }, { x: fadeIn.x + 4 + 60, y: fadeIn.y + 4 });
    assert.equal((await clip("clip-1-2")).fadeIn, 2);
    const fadeOut = await box('.timeline-clip[data-clip-id="clip-1-2"] .timeline-clip-fade-handle.out');
    await drag({ x: fadeOut.x + 4, y: fadeOut.y + 4 }, { x: fadeOut.x + 4 - 6, y: fadeOut.y + 4 });
    const faded = await clip("clip-1-2");
    assert.deepEqual([faded.fadeIn, faded.fadeOut], [2, 0.5]);
    assert.ok((await box('.timeline-clip[data-clip-id="clip-1-2"] .timeline-clip-fade.fade-in')).width >= 23);
    await undo();
    await undo();
    const back = await clip("clip-1-2");
    assert.deepEqual([back.fadeIn, back.fadeOut], [0, 0]);
  });

  it("reorders layers by dragging a label and undoes it", async () => {
    const label = await box('.timeline-layer-row[data-layer-id="layer-0"] .timeline-layer-label');
    const target = await box('.timeline-layer-row[data-layer-id="layer-3"]');
    await page.mouse.move(label.x + 40, label.y + label.height / 2);
    await page.mouse.down();
    await page.mouse.move(label.x + 40, target.y + 2, { steps: 10 });
    assert.ok(await page.locator(".timeline-drop-indicator").isVisible());
    assert.ok(await page.evaluate(() => document.body.classList.contains("layer-label-dragging")));
    await page.mouse.up();
    assert.deepEqual((await layer_order()).slice(0, 4), ["layer-1", "layer-2", "layer-0", "layer-3"]);
    assert.equal(await page.locator(".timeline-drop-indicator").count(), 0);
    await undo();
    assert.deepEqual((await layer_order()).slice(0, 4), ["layer-0", "layer-1", "layer-2", "layer-3"]);
  });

  it("scrubs the playhead from the ruler, snapping to clip edges", async () => {
    const ruler = await box(".timeline-ruler");
    // 140 + 10.3 s x 12 px: within 8 px of the clip edge at 10 s.
    await page.mouse.move(ruler.x + 140 + 10.3 * 12, ruler.y + 10);
    await page.mouse.down();
    const scrubbing = () => page.evaluate(() => window.__harness.engine.transport.getState().isScrubbing);
    assert.equal(await scrubbing(), true);
    await page.mouse.move(ruler.x + 140 + 30.3 * 12, ruler.y + 10, { steps: 4 });
    await page.mouse.up();
    assert.equal(await page.evaluate(() => window.__harness.store.getState().currentTime), 30);
    assert.equal(await scrubbing(), false);
  });
});

describe("ranges and the all-surface timeline", () => {
  it("sets, drags and deletes the in and out points through the menus and markers", async () => {
    await page.evaluate(() => window.__harness.store.setCurrentTime(20));
    const lane = await box('.clip-lane[data-layer-id="layer-0"]');
    await page.mouse.click(lane.x + 5, lane.y + lane.height - 2, { button: "right" });
    await page.getByRole("menuitem", { name: "Set In Point at 20s" }).click();
    await page.evaluate(() => window.__harness.store.setCurrentTime(50));
    await page.mouse.click(lane.x + 5, lane.y + lane.height - 2, { button: "right" });
    await page.getByRole("menuitem", { name: "Set Out Point at 50s" }).click();
    const range = () => page.evaluate(() => { const s = window.__harness.store.getState().project.sequences[0]; return [s.inPoint, s.outPoint]; });
    assert.deepEqual(await range(), [20, 50]);
    const marker = await box(".timeline-marker.in");
    // Dragged past the out point, the in point stops 0.1 s before it.
    await drag({ x: marker.x + 4, y: marker.y + 6 }, { x: marker.x + 4 + 40 * 12, y: marker.y + 6 });
    assert.deepEqual(await range(), [49.9, 50]);
    await page.locator(".timeline-marker.out").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Delete Out Point" }).click();
    assert.deepEqual(await range(), [49.9, undefined]);
    assert.equal(await page.locator(".timeline-marker").count(), 1);
  });

  it("keeps the in and out markers clear of each other however close the points are", async () => {
    const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width;
    // Apart, a few seconds apart (the labels would meet), 0.1 s apart, and at the very start.
    for (const [inPoint, outPoint] of [[10, 30], [10, 16], [10, 10.1], [0, 0.5]]) {
      await page.evaluate(([a, b]) => {
        const { store } = window.__harness;
        const id = store.getState().project.sequences[0].id;
        store.setSequenceInPoint(id, a);
        store.setSequenceOutPoint(id, b);
      }, [inPoint, outPoint]);
      await page.locator(".timeline-marker.out", { hasText: `Out Point ${outPoint}s` }).waitFor();
      const [inBox, outBox] = [await box(".timeline-marker.in"), await box(".timeline-marker.out")];
      assert.equal(overlap(inBox, outBox), false, `markers at ${inPoint}s and ${outPoint}s overlap: ${JSON.stringify([inBox, outBox])}`);
      assert.ok(inBox.x >= 0, `the in marker at ${inPoint}s stays on screen`);
    }
  });

  it("moves a sequence clip on the all-surface timeline by the surface's offset", async () => {
    await page.evaluate(() => window.__harness.store.select({ type: "project", id: "harness" }));
    await page.getByRole("heading", { name: "All Surfaces" }).waitFor();
    const body = await box('.timeline-clip[data-clip-id="surface-main:show"]');
    await drag({ x: body.x + 40, y: body.y + 15 }, { x: body.x + 81, y: body.y + 15 });
    const state = () => page.evaluate(() => { const s = window.__harness.store.getState(); return { offset: s.project.surfaces[0].timelineOffset, selection: s.selection.type }; });
    // 41 px is 3.4167 s; a drag does not select, so the view stays on all surfaces.
    assert.deepEqual(await state(), { offset: 3.42, selection: "project" });
    assert.ok(await page.getByRole("heading", { name: "All Surfaces" }).isVisible());
    await undo();
    assert.deepEqual(await state(), { offset: undefined, selection: "project" });
  });

  it("changes nothing for clicks on a surface's sequence clip, its handles and its menu, and keeps redo", async () => {
    await page.evaluate(() => {
      const { store } = window.__harness;
      store.updateSurface("surface-main", { name: "Wall" });
      store.undo();
      store.select({ type: "project", id: "harness" });
    });
    await page.getByRole("heading", { name: "All Surfaces" }).waitFor();
    const history = () => page.evaluate(() => {
      const s = window.__harness.store.getState();
      const show = s.project.sequences[0];
      return { undo: s.undoStack.length, redo: s.redoStack.length, inPoint: show.inPoint, outPoint: show.outPoint, offset: s.project.surfaces[0].timelineOffset };
    });
    const before = await history();
    assert.deepEqual(before, { undo: 0, redo: 1, inPoint: undefined, outPoint: undefined, offset: undefined });
    const clipSelector = '.timeline-clip[data-clip-id="surface-main:show"]';
    for (const part of [".timeline-clip-trim.start", ".timeline-clip-trim.end"]) {
      const handle = await box(`${clipSelector} ${part}`);
      await page.mouse.click(handle.x + handle.width / 2, handle.y + handle.height / 2);
      assert.deepEqual(await history(), before, part);
      assert.ok(await page.getByRole("heading", { name: "All Surfaces" }).isVisible(), part);
    }
    // The click on the body opens the source sequence, and only that.
    const body = await box(clipSelector);
    await page.mouse.click(body.x + 40, body.y + body.height / 2);
    assert.deepEqual(await history(), before);
    assert.equal(await page.getByRole("heading", { name: "Show" }).count(), 1);

    // Its menu has nothing to delete: none opens and the view stays.
    await page.evaluate(() => window.__harness.store.select({ type: "project", id: "harness" }));
    await page.getByRole("heading", { name: "All Surfaces" }).waitFor();
    await page.mouse.click(body.x + 40, body.y + body.height / 2, { button: "right" });
    assert.equal(await page.getByRole("menu").count(), 0);
    assert.ok(await page.getByRole("heading", { name: "All Surfaces" }).isVisible());
    assert.deepEqual(await history(), before);
  });

  it("deletes a surface's one video clip from its menu without switching the view under the menu", async () => {
    const surfaceId = await page.evaluate(() => {
      const { store } = window.__harness;
      store.addMediaItemToNewSurface("clip-a");
      const id = store.getState().project.surfaces.at(-1).id;
      store.select({ type: "project", id: "harness" });
      return id;
    });
    await page.getByRole("heading", { name: "All Surfaces" }).waitFor();
    const clip = page.locator(`.timeline-clip-video[data-clip-id^="${surfaceId}:"]`);
    const body = await clip.boundingBox();
    await page.mouse.click(body.x + 20, body.y + body.height / 2, { button: "right" });
    await page.getByRole("menuitem", { name: "Ripple Delete Clip (Del)" }).waitFor();
    assert.ok(await page.getByRole("heading", { name: "All Surfaces" }).isVisible());
    await page.getByRole("menuitem", { name: "Ripple Delete Clip (Del)" }).click();
    const clips = await page.evaluate((id) => {
      const { project } = window.__harness.store.getState();
      const source = project.sequences.find((s) => s.id === project.surfaces.find((s2) => s2.id === id).sourceSequenceId);
      return source.videoLayers.flatMap((layer) => layer.clips).length;
    }, surfaceId);
    assert.equal(clips, 0);
  });
});

describe("media drops", () => {
  it("shows a ghost while a media card is dragged over a lane and adds the clip there", async () => {
    const card = await card_box("clip-b");
    const lane = await box('.clip-lane[data-layer-id="layer-2"]');
    await page.mouse.move(card.x + 20, card.y + 10);
    await page.mouse.down();
    await page.mouse.move(lane.x + 30 * 12, lane.y + lane.height / 2, { steps: 12 });
    const ghost = page.locator(".media-layer-drop-preview");
    await ghost.waitFor();
    assert.match(await ghost.getAttribute("class"), /existing-layer/);
    assert.match(await ghost.textContent(), /clip-b\.mp4/);
    assert.ok(Math.abs((await ghost.boundingBox()).width - 30 * 12) <= 1);
    await page.mouse.up();
    await ghost.waitFor({ state: "detached" });
    const placed = await page.evaluate(() => {
      const layer = window.__harness.store.getState().project.sequences[0].videoLayers[2];
      return layer.clips.filter((c) => c.mediaItemId === "clip-b" && c.duration === 30).map((c) => c.start);
    });
    assert.deepEqual(placed, [30]);
    assert.equal(await undo_depth(), 1);
    await undo();
    assert.equal(await page.evaluate(() => window.__harness.store.getState().project.sequences[0].videoLayers[2].clips.length), 25);
  });

  it("drops between layers onto a new layer at the ghost's index", async () => {
    const card = await card_box("still");
    const row = await box('.timeline-layer-row[data-layer-id="layer-1"]');
    await page.mouse.move(card.x + 20, card.y + 10);
    await page.mouse.down();
    await page.mouse.move(row.x + 140 + 5 * 12, row.y + 4, { steps: 12 });
    const ghost = page.locator(".media-layer-drop-preview.new-layer");
    await ghost.waitFor();
    assert.equal(await ghost.getAttribute("data-insertion-index"), "1");
    await page.mouse.up();
    const layers = await page.evaluate(() => window.__harness.store.getState().project.sequences[0].videoLayers.map((l) => l.clips.map((c) => c.mediaItemId ?? c.type)));
    assert.equal(layers.length, 9);
    assert.deepEqual(layers[1], ["still"]);
    await undo();
    assert.equal((await layer_order()).length, 8);
  });

  it("refuses a dropped file that cannot be imported, with a message", async () => {
    const lane = await box('.clip-lane[data-layer-id="layer-2"]');
    const drag = (type) => page.evaluate(({ x, y, type }) => {
      const data = new DataTransfer();
      data.items.add(new File(["notes"], "notes.txt", { type: "text/plain" }));
      document.elementFromPoint(x, y).dispatchEvent(new DragEvent(type, { dataTransfer: data, clientX: x, clientY: y, bubbles: true, cancelable: true }));
    }, { x: lane.x + 100, y: lane.y + 10, type });
    await drag("dragover");
    assert.match(await page.locator(".media-layer-drop-preview").textContent(), /New clip/);
    await drag("drop");
    const notice = page.locator(".media-import-refusal");
    await notice.waitFor();
    assert.match(await notice.textContent(), /Could not import notes\.txt.*Only video, audio and image files can be imported\./);
    assert.equal(await page.locator(".media-layer-drop-preview").count(), 0);
    assert.equal(await undo_depth(), 0);
  });
});

describe("inspector", () => {
  it("edits the selected clip, the preview state follows, and undo brings it back", async () => {
    await page.click('.timeline-clip[data-clip-id="clip-0-0"]');
    const preview = page.locator('.harness-preview li[data-clip-id="clip-0-0"]');
    assert.equal(await preview.getAttribute("data-opacity"), "1");
    const slider = page.getByLabel("Opacity");
    await slider.focus();
    for (let i = 0; i < 40; i += 1) await page.keyboard.press("ArrowLeft");
    assert.equal((await clip("clip-0-0")).opacity, 0.6);
    assert.equal(await preview.getAttribute("data-opacity"), "0.6");
    assert.match(await page.locator(".clip-inspector").textContent(), /60%/);
    for (let i = 0; i < 40; i += 1) await undo();
    assert.equal(await preview.getAttribute("data-opacity"), "1");
  });

  it("refuses a non-number in a scrubber field and scrubs by dragging its label", async () => {
    await page.click('.timeline-clip[data-clip-id="text-6"]', { force: true });
    const size = page.getByLabel("Font size");
    await size.fill("");
    await size.blur();
    assert.equal(await size.inputValue(), "120");
    await size.fill("96");
    const text = () => page.evaluate(() => window.__harness.store.getState().project.sequences[0].videoLayers[6].clips[0].fontSize);
    assert.equal(await text(), 96);
    const label = await box('label:text-is("Font size")');
    await drag({ x: label.x + 10, y: label.y + label.height / 2 }, { x: label.x + 30, y: label.y + label.height / 2 }, 4);
    assert.equal(await text(), 116);
    assert.equal(await size.inputValue(), "116");
  });

  it("saves a user particle preset under its key and drops corrupt stored presets", async () => {
    await page.evaluate(() => localStorage.setItem("qiro.userParticlePresets.v1", '[{"id":1},"junk",{"id":"a","name":"Kept","values":{"preset":"dust"}}]'));
    await page.reload();
    await page.waitForSelector(".timeline-clip");
    await page.click('.timeline-clip[data-clip-id="particle-7"]', { force: true });
    const presets = page.getByLabel("User preset");
    assert.deepEqual(await presets.locator("option").allTextContents(), ["Select preset", "Kept"]);
    page.once("dialog", (dialog) => dialog.accept("  Bright  "));
    await page.getByRole("button", { name: "Save" }).click();
    assert.deepEqual(await presets.locator("option").allTextContents(), ["Select preset", "Kept", "Bright"]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("qiro.userParticlePresets.v1")));
    assert.deepEqual(stored.map((preset) => [preset.name, preset.values.preset, preset.values.seed]), [["Kept", "dust", undefined], ["Bright", "spark", 7]]);
    await presets.selectOption({ label: "Kept" });
    await page.getByRole("button", { name: "Load" }).click();
    assert.equal(await page.evaluate(() => window.__harness.store.getState().project.sequences[0].videoLayers[7].clips[0].preset), "dust");
  });
});
