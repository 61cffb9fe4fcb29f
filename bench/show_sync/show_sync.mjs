// Plays a counter clip's show on the output windows, engine on and then off,
// for PLAY_SECONDS each, through a cut (the clip split at 8 s), a loop wrap
// (out point at 16 s, loop on) and a seek (a third of the way in, 6 s away
// from where the playhead stands, so that it is a jump and not a wrap),
// and prints what each window showed against the editor's playhead: the lag
// in frames (median, 95th percentile, worst), the distinct frames drawn a
// second, and the time it showed no frame of the clip (black); with two
// windows, how far apart they were in the same pictures.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_E2E_CLIP, PLAY_SECONDS,
// ROADS ("on,off", the default, or one of them), OUTPUTS (1, the default:
// one window on the one screen; 2: two windows, on the monitors right of
// the editor's).
import { blank_spans, editor_frame_at, record_frames, spread, window_differences } from "../../tests/e2e/lib/show_frames.mjs";
import { OUTPUT_DISPLAYS, show_editor } from "../../tests/e2e/lib/show_editor.mjs";
import { show_watch } from "../../tests/e2e/lib/show_watch.mjs";
import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";

const FPS = 30;
const CUT_S = 8;
const OUT_S = 16;
const SEEK_JUMP_S = 6;
const seconds = Number(process.env.PLAY_SECONDS ?? 60);
const roads = (process.env.ROADS ?? "on,off").split(",");
const outputs = Number(process.env.OUTPUTS ?? 1);
const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const editor = show_editor(client);
const figure = (value) => (value === null ? "-" : Number(value.toFixed(1)));
const spread_of = (values) => {
  const { median, p95, worst } = spread(values);
  return { median: figure(median), p95: figure(p95), worst: figure(worst) };
};

// What one window showed against the editor's samples.
function window_figures(readings, samples, name, seek) {
  // Readings where the editor's samples around them jump (a wrap, the seek) are not compared.
  const lags = [];
  for (const r of readings) {
    const i = samples.findIndex((s) => s.at >= r.at);
    if (i <= 0 || samples[i].frame < samples[i - 1].frame || samples[i].frame - samples[i - 1].frame > FPS) continue;
    if (r.frames[name] !== null) lags.push(editor_frame_at(samples, r.at) - r.frames[name]);
  }
  const shown = readings.map((r) => ({ at: r.at, frame: r.frames[name] }));
  const changes = shown.filter((r, i) => i > 0 && r.frame !== null && r.frame !== shown[i - 1].frame).length;
  const blanks = blank_spans(shown);
  // The seek is shown once the window is within 3 frames of the editor after it.
  const afterSeek = readings.find((r) => {
    const editorFrame = editor_frame_at(samples, r.at);
    return r.at > seek.at && r.frames[name] !== null && editorFrame !== null && Math.abs(editorFrame - seek.to * FPS) < 2 * FPS && Math.abs(editorFrame - r.frames[name]) <= 3;
  });
  return {
    lagFrames: spread_of(lags),
    framesDrawnPerSecond: figure(changes / seconds),
    seekShownMs: afterSeek ? Math.round(afterSeek.at - seek.at) : null,
    blackMs: blanks.reduce((sum, span) => sum + span.ms, 0),
    longestBlackMs: Math.max(0, ...blanks.map((span) => span.ms)),
  };
}

// One road: play from 0.5 s, seek a third of the way in, stop at the end.
async function play_road(road, screen, names) {
  await editor.click_ruler_at(0.5);
  let shown = null;
  await until("the windows showing the clip", async () => {
    ({ frames: shown } = await screen.next());
    return names.every((name) => shown[name] !== null);
  }, 120000).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(shown)}`);
  });
  const seek = { at: null, to: null };
  const { began, samples, readings: all } = await show_watch(client, editor, screen, { fps: FPS }).record_playback(seconds, {
    during: async (ms, time) => {
      if (seek.at !== null || ms <= (seconds * 1000) / 3) return;
      seek.to = time < CUT_S ? time + SEEK_JUMP_S : time - SEEK_JUMP_S;
      await editor.click_ruler_at(seek.to);
      seek.at = Date.now();
    },
  });
  const readings = all.filter((r) => r.at >= began && r.at <= began + seconds * 1000);
  const figures = Object.fromEntries(names.map((name) => [name, window_figures(readings, samples, name, seek)]));
  const wraps = samples.filter((s, i) => i > 0 && s.frame < samples[i - 1].frame - FPS).length;
  console.log(
    JSON.stringify({
      road,
      seconds,
      readings: readings.length,
      ...(names.length === 1 ? figures[names[0]] : { windows: figures, differenceFrames: spread_of(window_differences(readings, ...names, { loopFrames: OUT_S * FPS })) }),
      jumpsBack: wraps,
      load: (await import("node:os")).loadavg().map((x) => x.toFixed(1)).join(" "),
    }),
  );
}

let screen = null;
try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  // The engine's road plays the clip's HAP version; the page's needs none.
  await editor.build_show(process.env.QIRO_E2E_CLIP, { hap: roads.includes("on") });
  const windows = outputs === 2 ? await editor.outputs_on_displays(OUTPUT_DISPLAYS) : { window: [0, 0, 1920, 1080] };
  if (!roads.includes("on")) await editor.set_native_engine(false);
  await editor.split_clip_at(CUT_S);
  await editor.click_ruler_at(OUT_S);
  await until("the playhead at the out point", async () => Math.abs((await editor.editor_time()) - OUT_S) < 0.05, 5000);
  await client.pressKeys(["o"]);
  await until("the out point", () => script("return !!document.querySelector('.timeline-dim.after')"), 5000);
  await client.pressKeys(["r"]);
  await editor.open_output_windows();
  screen = record_frames({ windows });
  const names = Object.keys(windows);
  if (roads.includes("on")) await play_road("engine on", screen, names);
  if (roads.includes("off")) {
    await editor.set_native_engine(false);
    await play_road("engine off", screen, names);
  }
} finally {
  await screen?.stop();
  await client.closeSession(5000);
}
