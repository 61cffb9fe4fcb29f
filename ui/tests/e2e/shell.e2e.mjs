// The built page in a real Chromium (Debian's, never a downloaded one):
// both routes, the splash, the language switch across a reload, and the
// start-up calls with and without the host.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { chromium } from "playwright-core";
import { serve_dist } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const distDir = join(here, "..", "..", "dist");

let server;
let browser;
before(async () => {
  server = await serve_dist(distDir);
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
});
after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh context is a fresh profile: empty local storage.
async function open_page({ path = "/index.html", initScript, locale = "en-US" } = {}) {
  const context = await browser.newContext({ locale });
  if (initScript) await context.addInitScript({ path: initScript });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.origin + path);
  return { context, page, errors };
}

async function splash_removed(page) {
  await page.waitForSelector("#startup-splash", { state: "detached", timeout: 5000 });
}

describe("built page", () => {
  it("shows the editor in a plain browser, removes splash and drag strip, calls nothing native", async () => {
    const { context, page, errors } = await open_page();
    await page.getByRole("heading", { name: "QIRO editor" }).waitFor();
    await splash_removed(page);
    assert.equal(await page.locator("#startup-window-drag-region").count(), 0);
    assert.equal(await page.evaluate(() => typeof window.__QIRO_HOST__), "undefined");
    const fonts = await page.getByTestId("font-list").textContent();
    assert.ok(fonts.startsWith("Apple SD Gothic Neo, Arial"), fonts);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("shows the output page with its display key", async () => {
    const { context, page, errors } = await open_page({ path: "/index.html?window=projection-output&displayId=0%3A0%3A1920x1080" });
    await page.getByRole("heading", { name: "Projection output page" }).waitFor();
    assert.equal(await page.getByTestId("display-id").textContent(), "0:0:1920x1080");
    await splash_removed(page);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("keeps a switch to Korean across a reload", async () => {
    const { context, page, errors } = await open_page();
    await page.getByRole("heading", { name: "QIRO editor" }).waitFor();
    await page.locator("select").selectOption("ko");
    await page.getByRole("heading", { name: "QIRO 편집기" }).waitFor();
    await page.reload();
    await page.getByRole("heading", { name: "QIRO 편집기" }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("qiro.locale.preference")), "1");
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("starts in Korean for a Korean browser", async () => {
    const { context, page } = await open_page({ locale: "ko-KR" });
    await page.getByRole("heading", { name: "QIRO 편집기" }).waitFor();
    await context.close();
  });

  it("makes the desktop start-up calls through the page host", async () => {
    const { context, page, errors } = await open_page({ initScript: join(here, "fake_page_host.js") });
    await page.getByTestId("font-list").filter({ hasText: "DejaVu Sans, Noto Sans KR" }).waitFor();
    await splash_removed(page);
    const calls = await page.evaluate(() => window.__fakeHostCalls);
    const commands = calls.map((call) => call.command);
    assert.equal(commands.filter((c) => c === "get_system_ram_bytes").length, 1);
    assert.deepEqual(calls.find((c) => c.command === "set_decoder_cache_budget_bytes").args, { budgetBytes: 1.5 * 2 ** 30 });
    const logs = calls.filter((c) => c.command === "preview_diagnostic_log").map((c) => c.args.message);
    assert.deepEqual(logs.slice(0, 4), [
      "startup main module loaded",
      "startup root element resolved",
      "startup react root created",
      "startup react render requested",
    ]);
    assert.equal(logs.filter((m) => m === "startup App render entered").length, 1);
    assert.equal(await page.getByTestId("system-ram").textContent(), "System RAM: 24.0 GB (Recommended Cache: 1.5 GB)");
    assert.deepEqual(errors, []);
    await context.close();
  });
});
