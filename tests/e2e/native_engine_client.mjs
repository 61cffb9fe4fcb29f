// Drives the real program through WebKitWebDriver: opens an output window
// kept hidden until its first native frame, gives it a native renderer, sends
// timeline states through the real IPC and reads the window's pixels back
// from the screen. Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (a wrapper
// that records the program's output and exit status in QIRO_E2E_WORK) and
// QIRO_E2E_CLIP (a solid red HAP clip, 320 x 180, 2 s at 30 fps).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";

import { screen_pixel } from "./lib/x_screen.mjs";
import { checkList, until, webDriverClient } from "./webdriver_client.mjs";
import { window_tree } from "./lib/x_tree.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { call, script, asyncScript } = client;
const { check, passed: checks } = checkList();
const work = process.env.QIRO_E2E_WORK;

const invoke = async (command, args) => {
  const answer = await asyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QIRO_HOST__.invoke(arguments[0], arguments[1])
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    [command, args]);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer)}`);
  return answer.value;
};

const near = (seen, wanted) => seen.every((value, i) => Math.abs(value - wanted[i]) <= 40);

function outputWindowViewable() {
  const tree = window_tree();
  const id = tree.match(/^\s+(0x[0-9a-f]+) "QIRO Output"/m)?.[1];
  return !!id && /Map State: IsViewable/.test(execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }));
}

const quad = (x0, y0, x1, y1) => ({ topLeft: { x: x0, y: y0 }, topRight: { x: x1, y: y0 },
                                    bottomRight: { x: x1, y: y1 }, bottomLeft: { x: x0, y: y1 } });
const edge = { bottomLength: 0, enabled: false, gamma: 1, position: 0, topLength: 0 };
const noBlend = { enabled: false, left: edge, right: edge, top: edge, bottom: edge, gamma: 1 };
const aspect = 16 / 9;

const videoClip = {
  id: "main:red", sequenceId: "main", path: process.env.QIRO_E2E_CLIP, start: 0, duration: 2, sourceIn: 0,
  opacity: 1, isVideo: true, width: 320, height: 180, fps: 30, alphaMode: "none", transform: quad(0, 0, aspect, 1),
};
// A 32 x 18 text plane of one colour (limited-range YUV, opaque).
function textClip([y, u, v]) {
  const luma = 32 * 18, chroma = 16 * 9;
  const bytes = Buffer.concat([Buffer.alloc(luma, y), Buffer.alloc(chroma, u), Buffer.alloc(chroma, v),
                               Buffer.alloc(luma, 255)]);
  return { id: "main:title", sequenceId: "main", path: "", start: 0, duration: 2, sourceIn: 0, opacity: 1,
           isVideo: false, width: 32, height: 18, fps: 0, alphaMode: "straight",
           staticFrameBase64: bytes.toString("base64"), transform: quad(0, 0, aspect, 1) };
}
const green = [145, 54, 34];
const blue = [41, 240, 110];

let revision = 0;
const timelineState = (clips, { time = 0.5, playing = false } = {}) => ({
  syncRevision: ++revision, currentTime: time, isPlaying: playing, playbackRate: 1, clips,
  sequences: [{ id: "main", width: 320, height: 180, renderWidth: 320, renderHeight: 180 }],
  fallbackSequenceId: "main", sequenceWidth: 320, sequenceHeight: 180,
  surfaces: [{ id: "surface", sourceSequenceId: "main", sourceUv: quad(0, 0, 1, 1), outputTransform: quad(0, 0, aspect, 1),
               blend: noBlend, enabled: true, timelineOffset: 0 }],
  outputs: [{ id: "output", displayId: "0:0:1920x1080", aspectRatio: aspect, transform: quad(0, 0, aspect, 1),
              blend: noBlend, enabled: true }],
  bakeMode: false,
});

// A point of the output window that the main window, parked in the top left
// corner, does not cover.
const probe = () => screen_pixel(1440, 810);
const shows = (what, colour) => until(what, () => near(probe(), colour), 60000).catch(async (error) => {
  const diagnostics = await invoke("get_native_diagnostics", {});
  throw new Error(`${error.message}: the window shows ${probe()}; diagnostics ${JSON.stringify(diagnostics)}`);
});

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the page", () => script("return document.readyState === 'complete' && !!window.__QIRO_HOST__"));
  await call("POST", `/session/${client.session}/window/rect`, { x: 0, y: 0, width: 480, height: 320 });
  let label;

  await check("an output window opened for native rendering stays hidden until its first frame", async () => {
    const opened = await invoke("open_projection_output_window",
                                { displayId: "0:0:1920x1080", deferVisibilityUntilNativePresent: true });
    label = opened.label;
    assert.equal(label, "projection-output-0-0-1920x1080");
    // A command answered after it: the host's main loop has made (and sent
    // the X server) whatever the request made.
    await invoke("get_system_ram_bytes", {});
    assert.equal(outputWindowViewable(), false);
  });

  await check("a timeline state sent through the IPC shows the clip's frame in the output window", async () => {
    assert.equal(await invoke("set_decoder_cache_budget_bytes", { budgetBytes: 268435456 }), null);
    assert.equal(await invoke("init_native_renderer", { windowLabel: label }), null);
    assert.equal(await invoke("update_native_timeline", { timelineState: timelineState([videoClip]) }), null);
    await until("the window shown after the first present", outputWindowViewable);
    await shows("the red clip", [255, 0, 0]);
  });

  await check("a text clip edited while it is shown changes the picture", async () => {
    await invoke("update_native_timeline", { timelineState: timelineState([videoClip, textClip(green)]) });
    await shows("the green title", [0, 255, 0]);
    await invoke("update_native_timeline", { timelineState: timelineState([videoClip, textClip(blue)]) });
    await shows("the blue title", [0, 0, 255]);
  });

  await check("diagnostics report the playback", async () => {
    await invoke("update_native_timeline", { timelineState: timelineState([videoClip], { time: 0, playing: true }) });
    const snapshot = await until("a playing snapshot", async () => {
      const answer = await invoke("get_native_diagnostics", {});
      return !answer.diagnosticsLockContended && answer.isPlaying && answer.renderedFrames > 10 && answer;
    });
    assert.equal(snapshot.decoderBackend, "libav");
    assert.ok(snapshot.timelineUpdates >= 4, JSON.stringify(snapshot));
    assert.ok(snapshot.cacheRanges.some((range) => range.clipId === "main:red" && range.status === "ready"),
              JSON.stringify(snapshot.cacheRanges));
  });

  await check("the renderer closes and the engine shuts down", async () => {
    assert.equal(await invoke("close_native_renderer", { windowLabel: label }), null);
    assert.equal(await invoke("shutdown_native_engine", {}), null);
    const after = await invoke("get_native_diagnostics", {});
    assert.equal(after.renderedFrames, 0);
  });

  await check("the program ends cleanly and says only what it should", async () => {
    await script("window.__QIRO_HOST__.window.close(); return true").catch(() => {});
    await until("the program's end", () => existsSync(`${work}/qiro.status`), 60000);
    assert.equal(readFileSync(`${work}/qiro.status`, "utf8").trim(), "0");
    const errors = readFileSync(`${work}/qiro.err`, "utf8").split("\n").filter(Boolean);
    assert.deepEqual(errors, ["[NativeEngineDiagnostics] VAAPI disabled or unsupported; using software decode"]);
    const printed = readFileSync(`${work}/qiro.out`, "utf8");
    assert.match(printed, new RegExp(`^close_native_renderer requested: label=${label}$`, "m"));
    assert.match(printed, new RegExp(`^close_native_renderer completed: label=${label}$`, "m"));
  });
} finally {
  await client.closeSession(5000);
}
console.log(`${checks.length} end-to-end checks passed`);
