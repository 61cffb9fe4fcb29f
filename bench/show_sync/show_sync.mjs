// Plays a counter clip's show on the output window, engine on and then off,
// for PLAY_SECONDS each, through a cut (the clip split at 8 s), a loop wrap
// (out point at 16 s, loop on) and a seek (a third of the way in, 6 s away
// from where the playhead stands, so that it is a jump and not a wrap),
// and prints what the window showed against the editor's playhead: the lag
// in frames (median, 95th percentile, worst), the distinct frames drawn a
// second, and the time it showed no frame of the clip (black).
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_E2E_CLIP, PLAY_SECONDS,
// ROADS ("on,off", the default, or one of them).
import { blank_spans, editor_frame_at, record_frames, spread } from "../../tests/e2e/lib/show_frames.mjs";
import { show_editor } from "../../tests/e2e/lib/show_editor.mjs";
import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";

const FPS = 30;
const CUT_S = 8;
const OUT_S = 16;
const SEEK_JUMP_S = 6;
const seconds = Number(process.env.PLAY_SECONDS ?? 60);
const roads = (process.env.ROADS ?? "on,off").split(",");
const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const editor = show_editor(client);
const figure = (value) => (value === null ? "-" : Number(value.toFixed(1)));

// One road: play from 0.5 s, seek a third of the way in, stop at the end.
async function play_road(road, screen) {
  await editor.click_ruler_at(0.5);
  await until("the window showing the clip", async () => (await screen.next()).frames.window !== null, 30000);
  screen.take();
  const samples = [];
  await client.pressKeys([" "]);
  await until("playback", editor.playing);
  const began = Date.now();
  let soughtAt = null;
  let seekTo = null;
  while (Date.now() - began < seconds * 1000) {
    const asked = Date.now();
    const time = await editor.editor_time();
    samples.push({ at: Math.round((asked + Date.now()) / 2), frame: time * FPS });
    if (soughtAt === null && Date.now() - began > (seconds * 1000) / 3) {
      seekTo = time < CUT_S ? time + SEEK_JUMP_S : time - SEEK_JUMP_S;
      await editor.click_ruler_at(seekTo);
      soughtAt = Date.now();
    }
  }
  await client.pressKeys([" "]);
  await until("paused", async () => !(await editor.playing()));
  const readings = screen.take().filter((r) => r.at >= began && r.at <= began + seconds * 1000);
  // Readings where the editor's samples around them jump (a wrap, the seek) are not compared.
  const lags = [];
  for (const r of readings) {
    const i = samples.findIndex((s) => s.at >= r.at);
    if (i <= 0 || samples[i].frame < samples[i - 1].frame || samples[i].frame - samples[i - 1].frame > FPS) continue;
    if (r.frames.window !== null) lags.push(editor_frame_at(samples, r.at) - r.frames.window);
  }
  const shown = readings.map((r) => ({ at: r.at, frame: r.frames.window }));
  const changes = shown.filter((r, i) => i > 0 && r.frame !== null && r.frame !== shown[i - 1].frame).length;
  const blanks = blank_spans(shown);
  const lag = spread(lags);
  // The seek is shown once the window is within 3 frames of the editor after it.
  const afterSeek = readings.find((r) => {
    const editorFrame = editor_frame_at(samples, r.at);
    return r.at > soughtAt && r.frames.window !== null && editorFrame !== null && Math.abs(editorFrame - seekTo * FPS) < 2 * FPS && Math.abs(editorFrame - r.frames.window) <= 3;
  });
  const wraps = samples.filter((s, i) => i > 0 && s.frame < samples[i - 1].frame - FPS).length;
  console.log(
    JSON.stringify({
      road,
      seconds,
      readings: readings.length,
      lagFrames: { median: figure(lag.median), p95: figure(lag.p95), worst: figure(lag.worst) },
      framesDrawnPerSecond: figure(changes / seconds),
      seekShownMs: afterSeek ? Math.round(afterSeek.at - soughtAt) : null,
      jumpsBack: wraps,
      blackMs: blanks.reduce((sum, span) => sum + span.ms, 0),
      longestBlackMs: Math.max(0, ...blanks.map((span) => span.ms)),
      load: (await import("node:os")).loadavg().map((x) => x.toFixed(1)).join(" "),
    }),
  );
}

let screen = null;
try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  // The engine's road plays the clip's HAP version; the page's needs none.
  await editor.build_show(process.env.QIRO_E2E_CLIP, { hap: roads.includes("on") });
  if (!roads.includes("on")) await editor.set_native_engine(false);
  await editor.split_clip_at(CUT_S);
  await editor.click_ruler_at(OUT_S);
  await until("the playhead at the out point", async () => Math.abs((await editor.editor_time()) - OUT_S) < 0.05, 5000);
  await client.pressKeys(["o"]);
  await until("the out point", () => script("return !!document.querySelector('.timeline-dim.after')"), 5000);
  await client.pressKeys(["r"]);
  await client.clickElement(".app-output-button");
  await until("the output window", () => script("return document.querySelector('.app-output-button').getAttribute('aria-pressed') === 'true'"), 30000);
  screen = record_frames();
  if (roads.includes("on")) await play_road("engine on", screen);
  if (roads.includes("off")) {
    await editor.set_native_engine(false);
    await play_road("engine off", screen);
  }
} finally {
  await screen?.stop();
  await client.closeSession(5000);
}
