// Drives the real program through WebKitWebDriver: the page bakes frames
// through the script road as the bake workflow does (drawn, captured, sent
// as RGBA or as the page's 4:2:0 layout, two frames in flight; one output and
// two at once); the same 4:2:0 requests are sent without drawing (the
// crossing floor); then ffmpeg encodes the same RGBA frames from a file with
// the same options.
import { spawn } from "node:child_process";
import { createWriteStream } from "node:fs";
import { once } from "node:events";
import path from "node:path";
import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";
import { install_bake_road, page_bake_script } from "../../tests/e2e/lib/bake_road_page.mjs";

const driver = process.env.QIRO_BENCH_DRIVER;
const binary = process.env.QIRO_BENCH_BINARY;
const scratch = process.env.QIRO_BENCH_SCRATCH_DIR;
const frames = Number(process.env.QIRO_BENCH_FRAMES || 120);
const width = 1920;
const height = 1080;
const fps = 30;
const distinctFrames = 8;
const rounds = 2;

// Built in the page and in node from the same source, so both encoders see
// the same bytes: gradients that move from frame to frame.
const makeFrameSource = `(width, height, index) => {
  const bytes = new Uint8Array(width * height * 4);
  for (let y = 0, o = 0; y < height; y++) {
    for (let x = 0; x < width; x++, o += 4) {
      bytes[o] = (x + index * 16) & 255;
      bytes[o + 1] = (y + index * 8) & 255;
      bytes[o + 2] = ((x ^ y) + index * 32) & 255;
      bytes[o + 3] = 255;
    }
  }
  return bytes;
}`;

// A whole streamed bake is one script call: minutes on a slow machine.
const client = webDriverClient(driver, { timeoutMs: 600000 });

// Only the IPC: frame requests for a folder without an encoder, as many as
// a bake sends, each answered before the next leaves.
const pageIpcAlone = `
const [width, height, distinct, makeFrameText] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__QIRO_HOST__;
(async () => {
  window.benchFrames ??= Array.from({ length: distinct }, (_, i) => eval(makeFrameText)(width, height, i));
  const prepared = await host.invoke("prepare_output_bake", { projectId: "bench", outputId: "ipc",
    sequenceId: "s", duration: 1, fps: 30, width, height });
  const headers = window.BakeRoad.bake_frame_headers(prepared.directory);
  const calls = 30;
  const started = performance.now();
  for (let i = 0; i < calls; i++) {
    await host.invoke("write_output_bake_raw_frame", window.benchFrames[i % distinct], { headers })
      .then(() => { throw new Error("a folder without an encoder took a frame"); }, (error) => {
        if (error !== "output bake encoder is not running") throw new Error(error);
      });
  }
  return { ipcMs: (performance.now() - started) / calls };
})().then(done, (error) => done({ error: String(error) }));`;

// The script road as the bake workflow runs it (lib/bake_road_page.mjs):
// each frame drawn into a WebGL canvas, captured, converted when the layout
// is 4:2:0, and sent with the workflow's frames in flight (or `inFlight`).
// Two outputs at once when `outputs` is 2, each with its own folder and
// encoder, as two workers. `sendOnly`: the same requests without drawing.
// Answers the milliseconds and the page's own time per frame.
async function scriptRoad(format, { outputs = 1, serial = false, sendOnly = false, inFlight } = {}) {
  const bakes = Array.from({ length: outputs }, (_, n) => ({ outputId: `${format}-${n}`, width, height, fps, format, count: frames, serial, sendOnly, inFlight }));
  const answer = await client.asyncScript(page_bake_script, [bakes]);
  for (const video of answer.videos) if (video.error) throw new Error(video.error);
  return { ms: answer.ms, page: answer.videos[0] };
}

function ffmpegFromFile(file, output) {
  const args = ["-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", `${width}x${height}`, "-r", String(fps),
    "-i", file, "-progress", "pipe:1", "-nostats", "-an", "-c:v", "libx264", "-preset", "ultrafast",
    "-crf", "18", "-pix_fmt", "yuv420p", "-movflags", "+faststart", output];
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn("ffmpeg", args, { stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    child.stderr.on("data", (chunk) => { log += chunk; });
    child.on("error", reject);
    child.on("exit", (code) => code === 0 ? resolve(performance.now() - started)
      : reject(new Error(`ffmpeg from file failed: ${log}`)));
  });
}

async function writeFrameFile(file) {
  const makeFrame = eval(makeFrameSource);
  const pool = Array.from({ length: distinctFrames }, (_, i) => makeFrame(width, height, i));
  const stream = createWriteStream(file);
  for (let i = 0; i < frames; i++) {
    if (!stream.write(pool[i % distinctFrames])) await once(stream, "drain");
  }
  stream.end();
  await once(stream, "finish");
}

try {
  await client.openSession(binary);
  await client.call("POST", `/session/${client.session}/timeouts`, { script: 600000 });
  await until("the page to load", () => client.script("return !!window.__QIRO_HOST__ && document.readyState === 'complete'"));
  await install_bake_road(client.script);
  await client.script(`window.makeBakeFrames = (width, height) =>
    Array.from({ length: ${distinctFrames} }, (_, i) => (${makeFrameSource})(width, height, i)); return true;`);

  const file = path.join(scratch, "frames.rgba");
  await writeFrameFile(file);
  // Alternating rounds, best of each: other load on the machine only slows a run down.
  const roads = {
    serial: ["rgba", { serial: true }],
    rgba: ["rgba", {}],
    yuvOne: ["yuv420p", { inFlight: 1 }],
    yuv420p: ["yuv420p", {}],
    two: ["yuv420p", { outputs: 2 }],
    crossingAwaited: ["yuv420p", { sendOnly: true, serial: true }],
    crossing: ["yuv420p", { sendOnly: true }],
    crossingRgba: ["rgba", { sendOnly: true }],
  };
  const best = Object.fromEntries([...Object.keys(roads), "file"].map((name) => [name, { ms: Infinity }]));
  for (let round = 0; round < rounds; round++) {
    for (const [name, [format, options]] of Object.entries(roads)) {
      const run = await scriptRoad(format, options);
      if (run.ms < best[name].ms) best[name] = run;
    }
    best.file.ms = Math.min(best.file.ms, await ffmpegFromFile(file, path.join(scratch, "from-file.mp4")));
  }
  const answer = await client.asyncScript(pageIpcAlone, [width, height, distinctFrames, makeFrameSource]);
  if (answer.error) throw new Error(answer.error);

  const rate = (ms, count = frames) => count / (ms / 1000);
  const fps_of = (name, count) => rate(best[name].ms, count);
  const fileFps = fps_of("file");
  const floor = fps_of("crossing");
  const page = best.yuv420p.page;
  const pageMs = page.drawMs + page.captureMs + page.convertMs;
  const frameMib = (width * height * 4) / (1024 * 1024);
  const line = (label, fps, note) => console.log(`${label.padEnd(38)}${fps.toFixed(1).padStart(6)} fps${note ? ` (${note})` : ""}`);
  console.log(`frames: ${frames} at ${width}x${height} (${frameMib.toFixed(2)} MiB RGBA, ${(frameMib * 3 / 8).toFixed(2)} MiB 4:2:0), best of ${rounds} rounds`);
  line("script road, RGBA, each awaited:", fps_of("serial"), "drawn, captured, sent, then the next");
  line("script road, RGBA frames:", fps_of("rgba"), "two in flight while the next is drawn");
  line("script road, 4:2:0, one in flight:", fps_of("yuvOne"), "as before two in flight");
  line("script road, 4:2:0 frames:", fps_of("yuv420p"), "the page's WebGL pass, two in flight");
  line("script road, 4:2:0, two outputs:", fps_of("two", 2 * frames), "together");
  line("4:2:0 requests alone, each awaited:", fps_of("crossingAwaited"), "the same bytes into the encoder, nothing drawn");
  line("4:2:0 requests alone, two in flight:", floor, "the crossing floor: the road without drawing");
  line("RGBA requests alone, two in flight:", fps_of("crossingRgba"), "the RGBA road's crossing floor");
  line("ffmpeg from a file:", fileFps, "RGBA frames");
  console.log(`IPC alone per RGBA frame:             ${answer.ipcMs.toFixed(2)} ms (a frame request for a folder without an encoder)`);
  console.log(`page per 4:2:0 frame:                 ${pageMs.toFixed(1)} ms (draw calls ${page.drawMs.toFixed(1)}, capture ${page.captureMs.toFixed(1)} with the draw's GL work, 4:2:0 pass ${page.convertMs.toFixed(1)}): at most ${(1000 / pageMs).toFixed(1)} fps before anything is sent`);
  console.log(`ratio script road 4:2:0 / crossing floor: ${(fps_of("yuv420p") / floor).toFixed(3)}  (goal: at least 0.8)`);
  console.log(`ratio script road RGBA / RGBA crossing floor: ${(fps_of("rgba") / fps_of("crossingRgba")).toFixed(3)}`);
  // The workflow's own choice: the pass where it costs less than the crossing of the bytes it saves.
  const saved = 1 - 3 / 8;
  const yuvPays = page.convertMs <= answer.ipcMs * saved;
  const [road, roadFloor] = yuvPays ? ["yuv420p", "crossing"] : ["rgba", "crossingRgba"];
  console.log(`the workflow's road here: ${yuvPays ? "4:2:0" : "RGBA"} (the pass takes ${page.convertMs.toFixed(1)} ms, the crossing it saves ${(answer.ipcMs * saved).toFixed(1)} ms): ` +
    `${fps_of(road).toFixed(1)} fps, ${(fps_of(road) / fps_of(roadFloor)).toFixed(3)}x its crossing floor (goal: at least 0.8)`);
  console.log(`ratio script road 4:2:0 / each-awaited requests: ${(fps_of("yuv420p") / fps_of("crossingAwaited")).toFixed(3)}`);
  console.log(`ratio script road RGBA, each awaited / file: ${(fps_of("serial") / fileFps).toFixed(3)}`);
  console.log(`ratio script road RGBA / file:  ${(fps_of("rgba") / fileFps).toFixed(3)}`);
  console.log(`ratio script road 4:2:0 / file: ${(fps_of("yuv420p") / fileFps).toFixed(3)}`);
} finally {
  await client.closeSession();
}
