// The preview stage in Debian's Chromium with real pointer input: corner
// snapping at three zoom levels, the marquee with and without modifiers,
// moving selected corners together, a corner press selecting its surface,
// zoom and pan, and drags that the system cuts short (a touch cancelled, a
// lost pointer capture).
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { here, launch_chromium } from "./browser.mjs";
import { bundle_for_page } from "./bundle.mjs";
import { serve_test_page } from "./test_page_server.mjs";

let server;
let browser;
let page;
let errors;

before(async () => {
  const script = await bundle_for_page(join(here, "stage_page.tsx"), "StagePage");
  server = await serve_test_page({ script });
  browser = await launch_chromium();
});

after(async () => {
  await browser?.close();
  server?.close();
});

beforeEach(async () => {
  await page?.close();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${server.origin}/`);
  await page.evaluate(() => window.StagePage.mount({ surfaces: 3 }));
  await page.waitForSelector('[aria-label="topLeft quad handle"]');
});

const state = () => page.evaluate(() => {
  const s = window.StagePage.store.getState();
  return { surfaces: s.project.surfaces, outputs: s.project.outputs, undo: s.undoStack.length, dragStart: s.dragStart, selection: s.selection };
});
const surface = async (id) => (await state()).surfaces.find((s) => s.id === id);

async function view() {
  const stage = page.locator(".preview-canvas");
  const box = await stage.boundingBox();
  const [x, y, scale] = await Promise.all(["data-view-x", "data-view-y", "data-view-scale"].map((name) => stage.getAttribute(name)));
  return { left: box.x, top: box.y, x: Number(x), y: Number(y), scale: Number(scale) };
}
const on_screen = (v, p) => ({ x: v.left + p.x * v.scale + v.x, y: v.top + p.y * v.scale + v.y });

async function drag(from, to, steps = 6) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

/** Wheel steps over a point, each waited for until the view answered. */
async function zoom(at, steps) {
  await page.mouse.move(at.x, at.y);
  for (let i = 0; i < Math.abs(steps); i += 1) {
    const before = (await view()).scale;
    await page.mouse.wheel(0, steps < 0 ? -100 : 100);
    await page.waitForFunction((scale) => Number(document.querySelector(".preview-canvas").dataset.viewScale) !== scale, before);
  }
}

const selected_corners = () => page.$$eval(".quad-handle.selected", (nodes) => nodes.map((n) => n.dataset.corner));

// Two presses on one corner within 360 ms are a double press, which resets it.
const after_double_press_window = () => page.waitForTimeout(400);

describe("corner snapping", () => {
  it("lands a corner dragged within 10 px of an output corner exactly on it, at three zoom levels", async () => {
    const start = (await surface("s0")).outputTransform;
    const target = (await state()).outputs.find((o) => o.id === "o1").transform.topLeft;
    for (const steps of [0, 4, -4]) {
      if (steps !== 0) await zoom(on_screen(await view(), target), steps);
      const v = await view();
      const corner = on_screen(v, (await surface("s0")).outputTransform.topLeft);
      const goal = on_screen(v, target);
      await after_double_press_window();
      await drag(corner, { x: goal.x + 6, y: goal.y - 5 });
      assert.deepEqual((await surface("s0")).outputTransform.topLeft, target, `snapped at scale ${v.scale}`);
      const { undo } = await state();
      await page.evaluate(() => window.StagePage.store.undo());
      assert.deepEqual((await surface("s0")).outputTransform, start);
      // 14 px away is out of reach: the corner stays where it was dropped.
      await after_double_press_window();
      await drag(corner, { x: goal.x + 14, y: goal.y });
      const dropped = (await surface("s0")).outputTransform.topLeft;
      assert.ok(Math.abs(dropped.x - 14 / v.scale) < 1.5 / v.scale && Math.abs(dropped.y) < 1.5 / v.scale, `not snapped at scale ${v.scale}: ${JSON.stringify(dropped)}`);
      assert.equal((await state()).undo, undo, "each drag is one entry");
      await page.evaluate(() => window.StagePage.store.undo());
    }
    assert.deepEqual(errors, []);
  });
});

describe("marquee", () => {
  /** A marquee around canvas points, drawn from a point left of and above them on the empty stage. */
  async function marquee(points, modifier) {
    const v = await view();
    const screen = points.map((p) => on_screen(v, p));
    const from = { x: Math.min(...screen.map((p) => p.x)) - 18, y: Math.min(...screen.map((p) => p.y)) - 18 };
    const to = { x: Math.max(...screen.map((p) => p.x)) + 18, y: Math.max(...screen.map((p) => p.y)) + 18 };
    if (modifier) await page.keyboard.down(modifier);
    await drag(from, to, 5);
    if (modifier) await page.keyboard.up(modifier);
  }

  it("selects the corners it covers, adds with Shift, removes with Alt, and the selected corners move together", async () => {
    const quad = (await surface("s0")).outputTransform;
    await marquee([quad.topLeft, quad.bottomLeft]);
    assert.deepEqual(await selected_corners(), ["topLeft", "bottomLeft"]);
    await marquee([quad.topRight], "Shift");
    assert.deepEqual(await selected_corners(), ["topLeft", "topRight", "bottomLeft"]);
    await marquee([quad.topLeft], "Alt");
    assert.deepEqual(await selected_corners(), ["topRight", "bottomLeft"]);
    assert.equal((await state()).undo, 0, "selecting corners edits nothing");

    // Dragging one of the selected corners moves both by the same step.
    const v = await view();
    const from = on_screen(v, quad.bottomLeft);
    await drag(from, { x: from.x + 40, y: from.y + 20 });
    const moved = (await surface("s0")).outputTransform;
    const dx = moved.bottomLeft.x - quad.bottomLeft.x;
    assert.ok(Math.abs(dx - 40 / v.scale) < 1e-3, `moved by ${dx}`);
    // Stored corners are rounded to 6 decimals.
    assert.ok(Math.abs(moved.topRight.x - quad.topRight.x - dx) < 2e-6);
    assert.ok(Math.abs(moved.topRight.y - quad.topRight.y - (moved.bottomLeft.y - quad.bottomLeft.y)) < 2e-6);
    assert.deepEqual(moved.topLeft, quad.topLeft);
    assert.deepEqual(moved.bottomRight, quad.bottomRight);
    assert.equal((await state()).undo, 1);
  });

  it("clears the surface selection for a marquee of a click's size", async () => {
    const v = await view();
    const quad = (await surface("s0")).outputTransform;
    const spot = on_screen(v, quad.topLeft);
    await drag({ x: spot.x - 20, y: spot.y - 20 }, { x: spot.x - 18, y: spot.y - 18 }, 2);
    assert.equal((await state()).selection.type, "project");
    assert.equal(await page.locator(".quad-handle").count(), 0);
  });
});

describe("drags cut short", () => {
  it("puts the quad back and records nothing when the system cancels a touch drag", async () => {
    const before = await state();
    const v = await view();
    const corner = on_screen(v, before.surfaces[0].outputTransform.bottomRight);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: corner.x, y: corner.y }] });
    for (let i = 1; i <= 5; i += 1) {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: corner.x + i * 12, y: corner.y + i * 6 }] });
    }
    await page.waitForFunction((x) => window.StagePage.store.getState().project.surfaces[0].outputTransform.bottomRight.x !== x, before.surfaces[0].outputTransform.bottomRight.x);
    await cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
    await page.waitForFunction(() => window.StagePage.store.getState().dragStart === null);
    const after = await state();
    assert.deepEqual(after.surfaces, before.surfaces);
    assert.equal(after.undo, before.undo);
    // Nothing is left listening: later pointer movement edits nothing.
    await drag({ x: corner.x + 200, y: corner.y + 100 }, { x: corner.x + 260, y: corner.y + 120 }, 4);
    assert.deepEqual((await state()).surfaces, before.surfaces);
  });

  it("cancels a mouse drag whose pointer capture was taken away, and its release commits nothing", async () => {
    const before = await state();
    const v = await view();
    const corner = on_screen(v, before.surfaces[0].outputTransform.bottomRight);
    await page.mouse.move(corner.x, corner.y);
    await page.mouse.down();
    await page.mouse.move(corner.x + 50, corner.y + 30, { steps: 4 });
    assert.notDeepEqual((await surface("s0")).outputTransform, before.surfaces[0].outputTransform);
    const released = await page.evaluate(() => {
      const stage = document.querySelector(".preview-canvas");
      for (const id of [1, 0, 2]) if (stage.hasPointerCapture(id)) return stage.releasePointerCapture(id), true;
      return false;
    });
    assert.ok(released, "the stage held the drag's pointer");
    // The loss is told before the pointer's next event; that move is no longer the drag's.
    await page.mouse.move(corner.x + 90, corner.y + 60, { steps: 3 });
    await page.waitForFunction(() => window.StagePage.store.getState().dragStart === null);
    await page.mouse.up();
    const after = await state();
    assert.deepEqual(after.surfaces, before.surfaces);
    assert.equal(after.undo, before.undo);
  });
});

describe("corner press", () => {
  it("makes its surface the store's focus again when the inspector shows another item", async () => {
    // A media item clicked while the surface stays selected: the inspector follows the item.
    await page.evaluate(() => window.StagePage.store.setMediaSelection("m0", "single", { preserveSurfaceSelection: true }));
    const focus = () => page.evaluate(() => window.StagePage.store.getState().focusedSelection);
    assert.deepEqual(await focus(), { type: "mediaItem", id: "m0" });
    const corner = on_screen(await view(), (await surface("s0")).outputTransform.topRight);
    await page.mouse.click(corner.x, corner.y);
    assert.deepEqual(await focus(), { type: "projectionTarget", id: "s0" });
    assert.equal((await state()).undo, 0, "a press without movement edits nothing");
  });
});

describe("surface menu", () => {
  it("opens the projection item menu for a right-clicked corner, with that corner and its reset", async () => {
    const v = await view();
    const quad = (await surface("s0")).outputTransform;
    const corner = on_screen(v, quad.topRight);
    await page.mouse.click(corner.x, corner.y, { button: "right" });
    const menu = await page.evaluate(() => {
      const m = window.StagePage.frame.getState().projectionItemMenu;
      return m && { type: m.type, id: m.id, internal: m.internal, pointKeys: m.pointKeys, reset: typeof m.reset };
    });
    assert.deepEqual(menu, { type: "surface", id: "s0", internal: false, pointKeys: ["topRight"], reset: "function" });
    assert.equal((await view()).x, v.x, "a click without movement does not pan");
  });
});

describe("zoom and pan", () => {
  it("zooms about the pointer up to ten times the fitted scale, and pans with the middle button", async () => {
    const fitted = (await view()).scale;
    const centre = { x: 640, y: 400 };
    await page.mouse.move(centre.x, centre.y);
    for (let i = 0; i < 30; i += 1) await page.mouse.wheel(0, -100);
    // 1.1^30 is far beyond ten: the scale stops at the cap.
    await page.waitForFunction((cap) => Math.abs(Number(document.querySelector(".preview-canvas").dataset.viewScale) - cap) < 1e-6, fitted * 10);
    const before = await view();
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.down({ button: "middle" });
    await page.mouse.move(centre.x + 80, centre.y - 30, { steps: 4 });
    await page.mouse.up({ button: "middle" });
    const panned = await view();
    assert.ok(Math.abs(panned.x - before.x - 80) < 1e-6 && Math.abs(panned.y - before.y + 30) < 1e-6, JSON.stringify({ before, panned }));
    assert.equal((await state()).undo, 0);
  });
});
