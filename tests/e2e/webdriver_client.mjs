// A small W3C WebDriver client over HTTP for the end-to-end clients: one
// session at a time, page scripts, polling and named checks.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { screen_settled } from "./lib/x_screen.mjs";

// `timeoutMs` bounds each call that names no time of its own.
export function webDriverClient(driver, { timeoutMs: callTimeoutMs = 60000 } = {}) {
  let session;

  async function call(method, path, body, timeoutMs = callTimeoutMs) {
    const response = await fetch(driver + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  const script = (source, args = []) => call("POST", `/session/${session}/execute/sync`, { script: source, args });

  // The first element the selector finds (with that text, when one is given).
  async function element(selector, text = null) {
    const found = await script(
      `const [selector, text] = arguments;
       return [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent.trim() === text) ?? null;`,
      [selector, text],
    );
    if (!found) throw new Error(`no element ${selector} ${text ?? ""}`);
    return found;
  }

  const actions = (list) => call("POST", `/session/${session}/actions`, { actions: list });

  // What a click at the centre of the element (found as `element` finds it)
  // would land on instead of it, as "tag#id.class", or null when it lands on
  // the element itself.
  const cover_of = (selector, text) =>
    script(
      `const [selector, text] = arguments;
       const e = [...document.querySelectorAll(selector)].find((c) => text === null || c.textContent.trim() === text);
       if (!e) return "no element yet";
       const r = e.getBoundingClientRect();
       const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       if (top && (top === e || e.contains(top))) return null;
       if (!top) return "nothing: its centre is outside the view";
       const name = (n) => n.tagName.toLowerCase() + (n.id ? "#" + n.id : "") + [...n.classList].map((c) => "." + c).join("");
       const path = [];
       for (let n = top; n && n !== document.body && path.length < 4; n = n.parentElement) path.push(name(n));
       return path.join(" < ");`,
      [selector, text],
    );

  return {
    call,
    // A real click or key chord, as the user's input.
    // A node the page replaced between the lookup and the click is looked
    // up again. A click the driver refused because something covers the
    // element (a splash, a dialog's backdrop) never reached the page: it is
    // given again once the cover has gone, within the limit.
    async clickElement(selector, text = null, timeoutMs = 60000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const id = Object.values(await element(selector, text))[0];
        try {
          await call("POST", `/session/${session}/element/${id}/click`, {});
          return;
        } catch (error) {
          const intercepted = String(error).includes("element click intercepted");
          if (!intercepted && !String(error).includes("stale element reference")) throw error;
          if (Date.now() > end) throw intercepted ? new Error(`${error.message}: ${await cover_of(selector, text)} covers it`) : error;
          if (intercepted) await until(`${selector} ${text ?? ""} uncovered`, async () => (await cover_of(selector, text)) === null, Math.max(1000, end - Date.now())).catch(() => {});
        }
      }
    },
    async pressKeys(chord) {
      const down = chord.map((value) => ({ type: "keyDown", value }));
      const up = [...chord].reverse().map((value) => ({ type: "keyUp", value }));
      await actions([{ type: "key", id: "keyboard", actions: [...down, ...up] }]);
    },
    get session() { return session; },
    script,
    asyncScript: (source, args = []) => call("POST", `/session/${session}/execute/async`, { script: source, args }),
    // Starts the program with --automation in a new session.
    async openSession(program) {
      const created = await call("POST", "/session", {
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
      }, 60000);
      session = created.sessionId;
    },
    async closeSession(timeoutMs = 30000) {
      if (session) await call("DELETE", `/session/${session}`, undefined, timeoutMs).catch(() => {});
      session = undefined;
    },
  };
}

// Clicks what the selector finds (with the text, when one is given) once the
// page shows it.
export async function click_when_shown(client, selector, text) {
  await until(`${selector} ${text ?? ""}`, () =>
    client.script(
      `const [selector, text] = arguments;
       return [...document.querySelectorAll(selector)].some((e) => text === null || e.textContent.trim() === text);`,
      [selector, text ?? null],
    ),
  );
  await client.clickElement(selector, text);
}

// The page as the webview shows it, kept as `name` in `folder` (made when
// missing); nothing without a folder.
export async function save_page_screenshot(client, folder, name) {
  if (!folder) return;
  const png = await client.call("GET", `/session/${client.session}/screenshot`);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), Buffer.from(png, "base64"));
}

// The page has drawn what it shows, and the screen has caught up (a loaded
// machine paints late): for reading the screen back.
export async function painted(client) {
  await client.asyncScript(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
  await screen_settled();
}

// The limit holds on a busy machine; a state that never comes fails after it.
export async function until(what, probe, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    let value;
    try {
      value = await probe();
    } catch (error) {
      // A call the loaded page could not answer in time is a "not yet".
      if (error?.name !== "TimeoutError") throw error;
    }
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Runs named checks in order; `passed` lists the ones that passed.
export function checkList() {
  const passed = [];
  return {
    passed,
    async check(name, body) {
      await body();
      passed.push(name);
      console.log(`ok - ${name}`);
    },
  };
}
