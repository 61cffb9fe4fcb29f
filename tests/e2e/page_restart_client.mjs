// Kills the web processes of the real program's pages and checks that they
// come back: the editor with its last saved project and a word on what was
// lost, answering clicks, none of its bakes left running, and with the
// output window it had open taken back
// (showing nothing of the lost edits, closed by the Output button); an
// output window's page drawing the show again.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (the wrapper keeping the
// program's output in QIRO_E2E_WORK), QIRO_E2E_SHOWS (holding "hand made.qiro").
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";

import { active_window, through_file_dialog, viewable, xdotool } from "./lib/file_dialog.mjs";
import { screen_changed_by } from "./lib/x_screen.mjs";
import { checkList, save_page_screenshot, until, webDriverClient } from "./webdriver_client.mjs";
import { window_tree } from "./lib/x_tree.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script, asyncScript } = client;
const { check } = checkList();
const work = process.env.QIRO_E2E_WORK;
const handMade = join(process.env.QIRO_E2E_SHOWS, "hand made.qiro");
const screenshots = process.env.QIRO_E2E_SCREENSHOTS;

const program_errors = () => readFileSync(join(work, "qiro.err"), "utf8");

// The program (the wrapper's child) and its web processes.
function program_pid() {
  const wrapper = execFileSync("pgrep", ["-f", process.env.QIRO_E2E_BINARY], { encoding: "utf8" }).trim().split("\n")[0];
  return execFileSync("pgrep", ["-P", wrapper], { encoding: "utf8" }).trim().split("\n")[0];
}
function web_processes() {
  try {
    return execFileSync("pgrep", ["-P", program_pid(), "-x", "WebKitWebProces"], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}
const kill = (pids) => execFileSync("kill", ["-KILL", ...pids]);

// Message dialogs of the program, as the window manager sees them.
function dialogs() {
  const tree = window_tree();
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) "QIRO"/gm)].map((m) => m[1]).filter((id) => {
    try {
      return execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], { encoding: "utf8" }).includes("DIALOG");
    } catch {
      return false;
    }
  });
}

// Output windows as the window manager sees them.
function output_windows() {
  const tree = window_tree();
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) "QIRO Output"/gm)].map((m) => m[1]).filter(viewable);
}

// Lit pixels of the screen (a quarter of its size) outside the given
// windows: the text of the unsaved edit lights some; the saved show, whose
// only surface shows an empty sequence, none.
function lit_pixels(except = []) {
  const [w, h] = [480, 270];
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1920x1080",
    "-i", process.env.DISPLAY, "-vf", `scale=${w}:${h}:flags=neighbor`, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]);
  const boxes = except.map((id) => {
    const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    const n = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)[1]) / 4;
    return [n("Absolute upper-left X"), n("Absolute upper-left Y"), n("Width"), n("Height")];
  });
  let lit = 0;
  for (let y = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1) {
      // With room for the window manager's frame around each.
      if (boxes.some(([bx, by, bw, bh]) => x >= bx - 10 && x <= bx + bw + 10 && y >= by - 10 && y <= by + bh + 10)) continue;
      const i = (y * w + x) * 3;
      if (bytes[i] + bytes[i + 1] + bytes[i + 2] > 150) lit += 1;
    }
  }
  return lit;
}

function screenshot(name) {
  if (!screenshots) return;
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1920x1080",
    "-i", process.env.DISPLAY, "-frames:v", "1", join(screenshots, name)]);
}

async function click(selector, text) {
  await until(`${selector} ${text ?? ""}`, () =>
    script(
      `const [selector, text] = arguments;
       return [...document.querySelectorAll(selector)].some((e) => text === null || e.textContent.trim() === text);`,
      [selector, text ?? null],
    ),
  );
  await client.clickElement(selector, text);
}

const editor_ready = () =>
  until("the editor", () => script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
// What the editor shows of the particle clip a preset adds.
const shows_particle_surface = () => script(`return document.body.innerText.includes("Stars Particles")`);

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await editor_ready();
  const main = await until("the main window to be active", () => active_window() || null);

  await check("a project opened, then edited without saving", async () => {
    const since = Date.now() - 1000;
    await through_file_dialog(main, async () => {
      await click(".app-menu-title", "File");
      await click('[role="menuitem"]', "Open");
    }, handMade);
    await until("the opened project", () =>
      script(`return JSON.parse(localStorage.getItem("qiro.recentProjects.v1") || "[]").some((e) => e.path === arguments[0] && e.updatedAt >= arguments[1])`, [handMade, since]));
    assert.equal(await script(`return JSON.parse(localStorage.getItem("qiro.openProjectPath"))`), handMade);
    // An unsaved edit: a particle clip (on a surface of its own) the saved file does not have.
    await click('[role="tab"]', "Effects");
    await click('[data-particle-preset="stars"]');
    await client.pressKeys(["\uE007"]);
    await until("the unsaved surface", shows_particle_surface);
  });

  await check("an output window's page comes back when its web process dies", async () => {
    const editors = web_processes();
    await script(`window.__ready = 0;
      const channel = new BroadcastChannel("qiro.projectionOutput");
      channel.onmessage = (event) => { if (event.data?.type === "ready") window.__ready += 1; };`);
    const opened = await asyncScript(
      `const done = arguments[arguments.length - 1];
       window.__QIRO_HOST__.invoke("open_projection_output_window", { displayId: "0:0:1920x1080", deferVisibilityUntilNativePresent: false })
         .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`);
    assert.equal(opened.ok, true, JSON.stringify(opened));
    await until("the output page", () => script("return window.__ready >= 1"), 60000);
    const output = web_processes().filter((pid) => !editors.includes(pid));
    assert.ok(output.length >= 1, "the output window has a web process of its own");
    const readyBefore = await script("return window.__ready");
    kill(output);
    await until("the log line", () => /web process of window projection-output-0-0-1920x1080 crashed; loading its page again/.test(program_errors()), 30000);
    await until("the output page again", () => script("return window.__ready > arguments[0]", [readyBefore]), 60000);
    screenshot("restarted-output.png");
    assert.ok(web_processes().length >= editors.length + 1);
    // Out of the way of the editor, which the next check clicks.
    const closed = await asyncScript(
      `const done = arguments[arguments.length - 1];
       window.__QIRO_HOST__.invoke("close_projection_output_windows", {}).then(() => done(true), (e) => done(String(e)));`);
    assert.equal(closed, true);
  });
  // WebDriver ends its session when the page it drives dies, so from here on
  // the editor is driven as a user would: pointer and keys through xdotool
  // at the places the page showed before.
  const at = async (selector, text) => {
    const rect = await script(
      `const [selector, text] = arguments;
       const e = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
       const r = e.getBoundingClientRect();
       return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
      [selector, text]);
    return () => xdotool("mousemove", "--window", main, String(rect.x), String(rect.y), "click", "1");
  };
  const click_file = await at(".app-menu-title", "File");
  await click(".app-menu-title", "File");
  const click_save = await at('[role="menuitem"]', "Save");
  await client.pressKeys(["\uE00C"]);
  const click_output = await at(".app-output-button", "Output");

  await check("the Output button opens a window showing the unsaved edit", async () => {
    // More unsaved edits: a text surface, which the window then shows.
    await click('[role="tab"][data-tab="text"]');
    await click(".text-preset-card");
    await client.pressKeys(["\uE007"]);
    await click('[role="tab"][data-tab="projection"]');
    // An output to show it, unless the project has one.
    if (await script("return document.querySelectorAll('.projection-output-row').length === 0")) await click('button[aria-label="Add output"]');
    await click(".app-output-button", "Output");
    await until("the output window", () => output_windows().length === 1 || null, 60000);
    await until("the Output button pressed", () => script(`return document.querySelector(".app-output-button").getAttribute("aria-pressed") === "true"`));
    await until("the text of the unsaved edit in the window", () => lit_pixels() > 20, 60000).catch(async (error) => {
      screenshot("output-before-restart-failed.png");
      if (screenshots) await save_page_screenshot(client, screenshots, "editor-before-restart-failed.png");
      throw error;
    });
    screenshot("output-before-restart.png");
  });

  // A native bake of the editor's runs when its page dies.
  const encoders = () => {
    try {
      return execFileSync("pgrep", ["-P", program_pid(), "-x", "ffmpeg"], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
    } catch {
      return [];
    }
  };
  const baking = await asyncScript(
    `const done = arguments[arguments.length - 1];
     const host = window.__QIRO_HOST__;
     host.invoke("prepare_output_bake", { projectId: "restart", outputId: "out", sequenceId: "seq", duration: 10, fps: 30, width: 16, height: 16 })
       .then((prepared) => host.invoke("start_native_output_bake", { request: { directory: prepared.directory, outputId: "out",
         width: 16, height: 16, fps: 30, timelineState: { syncRevision: 0, currentTime: 0, isPlaying: false, playbackRate: 1,
         clips: [], sequences: [], fallbackSequenceId: "", sequenceWidth: 16, sequenceHeight: 16, surfaces: [], outputs: [],
         bakeMode: true } } }))
       .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`);
  assert.equal(baking.ok, true, JSON.stringify(baking));
  await until("the bake's encoder", () => encoders().length > 0, 30000);

  await check("the editor's page comes back with the last saved project when its web process dies", async () => {
    const before = web_processes();
    assert.ok(before.length >= 1, "the editor has a web process");
    kill(before);
    // None of the dead page's bakes goes on: the new page can bake that output again.
    await until("the dead page's encoder gone", () => encoders().length === 0, 60000);
    await until("the log line", () => /web process of window main crashed; loading its page again/.test(program_errors()), 30000);
    // The restarted editor says what was lost.
    const [message] = await until("the message about what was lost", () => (dialogs().length > 0 ? dialogs() : null), 120000);
    screenshot("restarted-editor.png");
    // While the message is up the output window shows nothing of the lost edit.
    assert.equal(output_windows().length, 1);
    await until("the output window without the lost edit", () => lit_pixels([message, ...dialogs()]) === 0, 30000);
    await until("the message closed", () => {
      try {
        xdotool("windowactivate", "--sync", message);
        xdotool("key", "Return");
      } catch {
        // closed meanwhile
      }
      return dialogs().length === 0;
    }, 30000);
    // The window is the editor's again: its Output button, pressed, closes it.
    xdotool("windowactivate", "--sync", main);
    click_output();
    await until("the output window closed by the Output button", () => output_windows().length === 0, 30000);
    // It answers clicks: File > Save writes the reopened project, which is
    // the saved one, without the edit made after it.
    const written = statSync(handMade).mtimeMs;
    // The menu is drawn before its item is clicked; a click lost on a loaded
    // machine is made again.
    await until("the save", async () => {
      xdotool("windowactivate", "--sync", main);
      if (!(await screen_changed_by(click_file, { timeoutMs: 10000 }))) return false;
      click_save();
      return until("the file written", () => statSync(handMade).mtimeMs > written, 10000).catch(() => false);
    }, 120000);
    const project = JSON.parse(readFileSync(handMade, "utf8")).project;
    assert.equal(project.id, "hand-made-show");
    assert.equal(JSON.stringify(project).includes("Stars Particles"), false);
  });
} finally {
  // The session went with the editor's first page; the program ends with the X session.
  await client.closeSession(5000);
}
