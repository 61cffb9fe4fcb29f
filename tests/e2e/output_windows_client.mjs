// Drives the real program through WebKitWebDriver and looks at its windows
// with xprop and xwininfo. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (a
// wrapper that records the program's standard error and exit status in
// QIRO_E2E_WORK).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";

import { checkList, until, webDriverClient } from "./webdriver_client.mjs";
import { window_tree } from "./lib/x_tree.mjs";

const driver = process.env.QIRO_E2E_DRIVER;
const binary = process.env.QIRO_E2E_BINARY;
const work = process.env.QIRO_E2E_WORK;

const client = webDriverClient(driver);
const { call, script, asyncScript } = client;
const { check, passed: checks } = checkList();

// The answer travels as JSON text: WebDriver would not keep the key order.
const invoke = async (command, args) => {
  const answer = await asyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QIRO_HOST__.invoke(arguments[0], arguments[1])
       .then((value) => done({ ok: true, text: JSON.stringify(value) }), (error) => done({ ok: false, error }));`,
    [command, args]);
  return answer.ok ? { ok: true, value: JSON.parse(answer.text), text: answer.text } : answer;
};

// Top-level client windows titled "QIRO Output", as the window manager sees them.
function outputWindows() {
  const tree = window_tree();
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) "QIRO Output"/gm)].map((match) => match[1]);
}
function geometry(id) {
  const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), width: field("Width"),
           height: field("Height"), viewable: /Map State: IsViewable/.test(info) };
}
const isFullscreen = (id) =>
  execFileSync("xprop", ["-id", id, "_NET_WM_STATE"], { encoding: "utf8" }).includes("_NET_WM_STATE_FULLSCREEN");

try {
  await client.openSession(binary);
  await until("the page", () => script("return document.readyState === 'complete' && !!window.__QIRO_HOST__"));

  await check("restore_main_window gives the main window its working size, centred", async () => {
    const answer = await invoke("restore_main_window", {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const rect = await until("1280 x 800", async () => {
      const r = await call("GET", `/session/${client.session}/window/rect`);
      return r.width === 1280 && r.height === 800 && r;
    });
    // Centred on the 1920 x 1080 screen (openbox reserves no panel here).
    await until("the centre", async () => {
      const r = await call("GET", `/session/${client.session}/window/rect`);
      return Math.abs(r.x - 320) <= 1 && Math.abs(r.y - 140) <= 1;
    }, 5000).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await call("GET", `/session/${client.session}/window/rect`))}`);
    });
    void rect;
  });

  let display;
  await check("get_displays lists the screen as the primary display", async () => {
    const answer = await invoke("get_displays", {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.length, 1);
    display = answer.value[0];
    assert.deepEqual(Object.keys(display), ["id", "name", "width", "height", "x", "y", "scaleFactor", "isPrimary"]);
    assert.equal(display.id, "0:0:1920x1080");
    assert.equal(display.isPrimary, true);
  });

  await check("an output window opens full screen on the monitor", async () => {
    const answer = await invoke("open_projection_output_window",
                                { displayId: display.id, deferVisibilityUntilNativePresent: false });
    assert.equal(answer.text, JSON.stringify({
      label: "projection-output-0-0-1920x1080", displayId: "0:0:1920x1080", width: 1920, height: 1080, x: 0, y: 0,
      scaleFactor: 1 }), JSON.stringify(answer));
    const [id] = await until("the output window", () => outputWindows().length === 1 && outputWindows());
    await until("full screen", () => isFullscreen(id));
    await until("the monitor's rectangle", () => {
      const g = geometry(id);
      return g.viewable && g.x === 0 && g.y === 0 && g.width === 1920 && g.height === 1080;
    });
  });

  await check("a second request reuses the output window", async () => {
    const answer = await invoke("open_projection_output_window", { displayId: "0:0:1920x1080" });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.label, "projection-output-0-0-1920x1080");
    // A command answered after it: the host's main loop has made (and sent
    // the X server) whatever the request made.
    assert.equal((await invoke("get_system_ram_bytes", {})).ok, true);
    assert.equal(outputWindows().length, 1);
  });

  await check("closing the main window closes every output window and ends the program cleanly", async () => {
    await script("window.__QIRO_HOST__.window.close(); return true").catch(() => {});
    await until("the program's end", () => existsSync(`${work}/qiro.status`), 60000);
    assert.equal(readFileSync(`${work}/qiro.status`, "utf8").trim(), "0");
    assert.equal(readFileSync(`${work}/qiro.err`, "utf8"), "");
    assert.match(readFileSync(`${work}/qiro.out`, "utf8"),
                 /^projection outputs closed on app exit: projection-output-0-0-1920x1080$/m);
    assert.equal(outputWindows().length, 0);
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
