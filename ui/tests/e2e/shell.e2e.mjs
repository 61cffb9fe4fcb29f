// The built page in a real Chromium: both routes, the splash, the language
// switch across a reload, and the start-up calls with and without the host.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeHostScript, page_session, splash_removed } from "./browser.mjs";

let session;
before(async () => {
  session = await page_session();
});
after(async () => {
  await session?.close();
});

const editor = (page, name = "QIRO editor") => page.getByRole("main", { name });

async function font_names(page) {
  await page.getByRole("tab", { name: /^(Text|텍스트)$/ }).click();
  return page.locator(".text-preset-name").allTextContents();
}

describe("built page", () => {
  it("shows the editor in a plain browser, removes splash and drag strip, calls nothing native", async () => {
    const { context, page, errors } = await session.open();
    await editor(page).waitFor();
    await splash_removed(page);
    assert.equal(await page.locator("#startup-window-drag-region").count(), 0);
    assert.equal(await page.evaluate(() => typeof window.__QIRO_HOST__), "undefined");
    const fonts = await font_names(page);
    assert.deepEqual(fonts.slice(0, 2), ["Apple SD Gothic Neo", "Arial"]);
    // Without the tools the badge says so; without displays there is no output button.
    await page.getByText("Media tools missing").waitFor();
    assert.equal(await page.locator(".app-output-button").count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("shows the output page with its display key", async () => {
    const { context, page, errors } = await session.open({ path: "/index.html?window=projection-output&displayId=0%3A0%3A1920x1080" });
    // Without an editor it waits, empty and transparent, for a snapshot.
    await page.locator(".projection-output-window").waitFor({ state: "attached" });
    await splash_removed(page);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgba(0, 0, 0, 0)");
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("keeps a switch to Korean from the settings across a reload", async () => {
    const { context, page, errors } = await session.open();
    await editor(page).waitFor();
    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByRole("menuitem", { name: "Settings..." }).click();
    await page.getByRole("dialog", { name: "Settings" }).getByLabel("Language").selectOption("ko");
    await page.getByRole("button", { name: "Save" }).click();
    await editor(page, "QIRO 편집기").waitFor();
    await page.reload();
    await editor(page, "QIRO 편집기").waitFor();
    await page.getByRole("button", { name: "파일" }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("qiro.locale.preference")), "1");
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("starts in Korean for a Korean browser", async () => {
    const { context, page } = await session.open({ locale: "ko-KR" });
    await editor(page, "QIRO 편집기").waitFor();
    await context.close();
  });

  it("makes the desktop start-up calls through the page host", async () => {
    const { context, page, errors } = await session.open({ initScript: fakeHostScript });
    await editor(page).waitFor();
    await splash_removed(page);
    const fonts = await font_names(page);
    assert.deepEqual(fonts, ["DejaVu Sans", "Noto Sans KR"]);
    const calls = await page.evaluate(() => window.__fakeHostCalls);
    const commands = calls.map((call) => call.command);
    for (const command of ["get_system_ram_bytes", "init_native_renderer", "check_media_tools", "list_preset_media", "restore_main_window", "get_displays"]) {
      assert.equal(commands.filter((c) => c === command).length, 1, command);
    }
    assert.deepEqual(calls.find((c) => c.command === "set_decoder_cache_budget_bytes").args, { budgetBytes: 1.5 * 2 ** 30 });
    assert.deepEqual(calls.find((c) => c.command === "init_native_renderer").args, { windowLabel: "" });
    // The window is restored after the preset step, the displays asked last.
    assert.ok(commands.indexOf("restore_main_window") > commands.indexOf("list_preset_media"));
    const logs = calls.filter((c) => c.command === "preview_diagnostic_log").map((c) => c.args.message);
    assert.deepEqual(logs.slice(0, 4), [
      "startup main module loaded",
      "startup root element resolved",
      "startup react root created",
      "startup react render requested",
    ]);
    for (const once of ["startup App render entered", "startup EditorApp render entered", "startup EditorApp mounted"]) {
      assert.equal(logs.filter((m) => m === once).length, 1, once);
    }
    // The display makes the output button; the tools are there, so no badge.
    await page.locator(".app-output-button[title='Toggle projection output: Studio Left']").waitFor();
    assert.equal(await page.getByText("Media tools missing").count(), 0);
    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByRole("menuitem", { name: "Settings..." }).click();
    await page.getByText("System RAM: 24.0 GB (Recommended Cache: 1.5 GB)").waitFor();
    assert.equal(await page.getByLabel("Max Decoder Cache Memory (GB)").inputValue(), "1.5");
    assert.deepEqual(errors, []);
    await context.close();
  });
});
