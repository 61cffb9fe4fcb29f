// Debian's Chromium for the browser tests (never a downloaded one), and the
// built page served the way the application protocol serves it.
import { chromium } from "playwright-core";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serve_dist } from "./static_server.mjs";

export const here = dirname(fileURLToPath(import.meta.url));
export const distDir = join(here, "..", "..", "dist");
export const fakeHostScript = join(here, "fake_page_host.js");

export function launch_chromium() {
  return chromium.launch({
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
}

// A browser and the served page for one test file.
export async function page_session() {
  const server = await serve_dist(distDir);
  const browser = await launch_chromium();
  return {
    server,
    browser,
    // A fresh context is a fresh profile: empty local storage. Page errors,
    // boxes (alert, confirm, prompt) and requests that leave the page's own
    // origin are collected.
    async open({ path = "/index.html", initScript, locale = "en-US", viewport = { width: 1280, height: 800 } } = {}) {
      const context = await browser.newContext({ locale, viewport });
      if (initScript) await context.addInitScript({ path: initScript });
      const page = await context.newPage();
      const errors = [];
      const alerts = [];
      // how the next prompt and confirm boxes are answered (null: cancelled)
      const answers = { prompt: null, confirm: true };
      page.on("pageerror", (error) => errors.push(error.message));
      page.on("request", (request) => {
        if (!request.url().startsWith(server.origin)) errors.push(`request to ${request.url()}`);
      });
      page.on("dialog", (dialog) => {
        alerts.push({ type: dialog.type(), message: dialog.message() });
        const type = dialog.type();
        if (type === "prompt") void (answers.prompt === null ? dialog.dismiss() : dialog.accept(answers.prompt));
        else if (type === "confirm") void (answers.confirm ? dialog.accept() : dialog.dismiss());
        else void dialog.accept();
      });
      await page.goto(server.origin + path);
      return { context, page, errors, alerts, answers };
    },
    async close() {
      await browser.close();
      server.close();
    },
  };
}

export async function splash_removed(page) {
  await page.waitForSelector("#startup-splash", { state: "detached", timeout: 60000 });
}

/** The editor is up: its main region shown and the start-up splash gone. */
export async function editor_ready(page) {
  await page.getByRole("main", { name: "QIRO editor" }).waitFor();
  await splash_removed(page);
}

export async function open_editor(session, options = {}) {
  const opened = await session.open(options);
  await editor_ready(opened.page);
  return opened;
}
