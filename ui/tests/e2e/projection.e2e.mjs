// The projection area in the editor, with the fake host for desktop mode:
// outputs added on the displays, the automatic blends of outputs and of
// surfaces, and the thumbnails the hidden renderers capture: a surface's,
// shown in the all-surface timeline, and a sequence card's, in the media
// library.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { fakeHostScript, here, open_editor, page_session, splash_removed } from "./browser.mjs";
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

// A captured thumbnail: a JPEG of 192 x 108 on which the text drew
// something lighter than the empty picture's #111722.
async function assert_text_thumbnail(page, image) {
  await image.waitFor({ timeout: 60000 });
  const src = await image.getAttribute("src");
  assert.match(src, /^data:image\/jpeg;base64,/);
  const brightest = await page.evaluate(async (source) => {
    const picture = new Image();
    picture.src = source;
    await picture.decode();
    const canvas = Object.assign(document.createElement("canvas"), { width: picture.width, height: picture.height });
    const context = canvas.getContext("2d");
    context.drawImage(picture, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let max = 0;
    for (let i = 0; i < data.length; i += 4) max = Math.max(max, data[i], data[i + 1], data[i + 2]);
    return { max, width: canvas.width, height: canvas.height };
  }, src);
  assert.deepEqual([brightest.width, brightest.height], [192, 108]);
  assert.ok(brightest.max > 120, `brightest channel ${brightest.max}`);
}

describe("projection", () => {
  it("adds outputs and blends the two that touch", async () => {
    const { page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await page.getByRole("tab", { name: "Projection" }).click();
    const add = page.getByRole("button", { name: "Add output" });
    const rows = page.locator(".projection-output-button");
    const before = await rows.count();
    await add.click();
    await rows.nth(before).waitFor();
    await rows.nth(before - 1).click();
    await rows.nth(before).click({ modifiers: ["Control"] });
    await page.getByText("2 selected").waitFor();

    await page.getByRole("button", { name: "Show inspector" }).click();
    await page.getByRole("button", { name: "Output Blend" }).click();
    await page.getByRole("button", { name: "Auto Blend" }).click();
    await page.getByRole("button", { name: "Advanced Settings" }).click();
    // the last clicked output is inspected: the new one, on the right of its neighbour
    assert.equal(await page.getByRole("button", { name: "Enabled" }).textContent(), "On");
    assert.equal(await page.getByLabel("Left Top Length").inputValue(), "0.1422");
    assert.equal(await page.getByRole("button", { name: "Auto Blend" }).isDisabled(), true);
    assert.deepEqual(errors, []);
  });

  it("blends two surfaces that share their source, and says nothing when pressed again", async () => {
    const { page, errors, alerts } = await open_editor(session, { initScript: fakeHostScript });
    await page.addScriptTag({ content: shows });
    await page.evaluate(() => {
      window.__fakeHost.files["/shows/pair.qiro"] = window.OutputShow.overlapping_surfaces_text("pair");
      window.__fakeHost.openAnswer = "/shows/pair.qiro";
    });
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Open", exact: true }).click();
    await page.locator('.preview-projection-guide[data-surface-id="left"]').click();
    await page.locator('.preview-projection-guide[data-surface-id="right"]').click({ modifiers: ["Control"] });

    await page.getByRole("button", { name: "Show inspector" }).click();
    await page.getByRole("button", { name: "Surface Blend" }).click();
    const auto = page.getByRole("button", { name: "Auto Blend" });
    await auto.click();
    await page.getByRole("button", { name: "Left Edge" }).click();
    // the right surface is inspected: a third of its source (0.2 of 0.6) is shared, on its left, of its 8/9 width
    const length = page.getByLabel("Left Top Length");
    assert.equal(await length.inputValue(), "0.2963");
    await auto.click();
    assert.equal(await length.inputValue(), "0.2963");
    assert.deepEqual(alerts, []);
    assert.deepEqual(errors, []);
  });

  it("captures a surface thumbnail and shows it in the all-surface timeline", async () => {
    const { page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await page.getByRole("tab", { name: "Text" }).click();
    await page.locator(".text-preset-card").first().dblclick();
    // with an output selected the timeline shows every surface
    await page.getByRole("tab", { name: "Projection" }).click();
    await page.locator(".projection-output-button").first().click();
    await assert_text_thumbnail(page, page.locator(".timeline-layer-label .surface-thumb-image").first());
    assert.deepEqual(errors, []);
  });

  it("highlights Cache All with a #8fb2ff border that pulses twice in 1.2 s", async () => {
    const { page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await page.getByRole("tab", { name: "Projection" }).click();
    const cacheAll = page.getByRole("button", { name: "Cache All" });
    // The class the performance tip's "Open Projector tab" sets for 2400 ms.
    await cacheAll.evaluate((button) => button.classList.add("highlight-bake-all"));
    const style = await cacheAll.evaluate((button) => {
      const computed = getComputedStyle(button);
      return [computed.borderTopColor, computed.animationDuration, computed.animationIterationCount];
    });
    assert.deepEqual(style, ["rgb(143, 178, 255)", "1.2s", "2"]);
    assert.deepEqual(errors, []);
  });

  it("captures a sequence card's thumbnail in the media library", async () => {
    const { page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await page.getByRole("tab", { name: "Text" }).click();
    await page.locator(".text-preset-card").first().dblclick();
    await page.getByRole("tab", { name: "Media" }).click();
    await assert_text_thumbnail(page, page.locator(".media-list img.media-thumb-image").first());
    assert.deepEqual(errors, []);
  });

  for (const [locale, labels, note, hint] of [
    [
      "en-US",
      ["QIRO editor", "File", "Open", "Projection", "Show inspector", "Output Blend"],
      `Output windows use the page's render: "gone.mp4" is missing.`,
      "Select two or more outputs (Ctrl+click in the outputs list) to blend where they overlap.",
    ],
    [
      "ko-KR",
      ["QIRO 편집기", "파일", "열기", "프로젝션", "인스펙터 표시", "출력 블렌드"],
      `출력 창이 페이지 렌더를 사용합니다: "gone.mp4" 파일이 없습니다.`,
      "겹치는 부분을 블렌드하려면 출력을 두 개 이상 선택하세요 (출력 목록에서 Ctrl+클릭).",
    ],
  ]) {
    const [editor, file, open, projection, showInspector, outputBlend] = labels;
    it(`names the clip that keeps the windows off the native render, and what enables Auto Blend (${locale})`, async () => {
      const { page, errors } = await session.open({ initScript: fakeHostScript, locale });
      await page.getByRole("main", { name: editor }).waitFor();
      await splash_removed(page);
      await page.addScriptTag({ content: shows });
      await page.evaluate(() => {
        // Found on "disk", though the page cannot load it.
        window.__fakeHost.files["/media/red.mp4"] = "";
        window.__fakeHost.files["/shows/blocked.qiro"] = window.OutputShow.video_show_text("blocked", { path: "/media/red.mp4", duration: 10 }, { path: "/media/gone.mp4" }, true);
        window.__fakeHost.openAnswer = "/shows/blocked.qiro";
      });
      await page.getByRole("button", { name: file, exact: true }).click();
      await page.getByRole("menuitem", { name: open, exact: true }).click();
      await page.getByRole("tab", { name: projection }).click();
      await page.getByText(note).waitFor();
      await page.locator(".projection-output-button").first().click();
      await page.getByRole("button", { name: showInspector }).click();
      await page.getByRole("button", { name: outputBlend }).click();
      await page.getByText(hint).waitFor();
      if (shots) await page.screenshot({ path: join(shots, `native-road-note-${locale}.png`) });
      assert.deepEqual(errors.filter((text) => !text.includes("red.mp4")), []);
    });
  }
});
