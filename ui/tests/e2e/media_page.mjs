// What the media browser tests do to the editor's page: a card dragged with
// the real pointer, and stand-ins for the preview canvas (and the timeline)
// marked as their panels mark them for drops, in front of everything.

// Pointer drags are what the cards use; Playwright's mouse gives real events.
export async function pointer_drag(page, from, to) {
  const a = await from.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 10, { steps: 2 });
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
}

// The canvas spans (600, 40) to (1000, 265); the timeline, when asked for,
// the window's width from y 560 to 760. Answers a function that removes them.
export async function add_drop_stage(page, { timeline = false } = {}) {
  await page.evaluate((withTimeline) => {
    const stage = document.createElement("div");
    stage.id = "drop-stage";
    stage.innerHTML =
      '<div class="preview-canvas" data-view-x="0" data-view-y="0" data-view-scale="200" style="position:fixed;z-index:1000;left:600px;top:40px;width:400px;height:225px;background:#222"></div>' +
      (withTimeline ? '<section class="timeline" style="position:fixed;z-index:1000;left:0;top:560px;width:1280px;height:200px;background:#1a1a1a"><div class="timeline-scroll" style="height:100%"></div></section>' : "");
    document.body.append(stage);
  }, timeline);
  return () => page.evaluate(() => document.getElementById("drop-stage")?.remove());
}
