// Drives the real program through WebKitWebDriver: the page streams raw
// frames into a bake encoder as the bake workflow does, then ffmpeg encodes
// the same frames from a file with the same options.
import { spawn } from "node:child_process";
import { createWriteStream } from "node:fs";
import { once } from "node:events";
import path from "node:path";
import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";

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
const { asyncScript, script } = client;

// Runs in the page: prepare, start, stream every frame, finish, as the bake
// workflow does; with frameCount 0, only the IPC, as frame requests for a
// folder without an encoder.
const pageBake = `
const [frameCount, width, height, fps, distinct, makeFrameText] = arguments;
const done = arguments[arguments.length - 1];
const host = window.__QIRO_HOST__;
const makeFrame = eval(makeFrameText);
const encodeHeader = (directory) => {
  let out = "";
  for (const byte of new TextEncoder().encode(directory)) {
    out += byte > 0x20 && byte < 0x7f && byte !== 0x25 ? String.fromCharCode(byte)
      : "%" + byte.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
};
(async () => {
  window.benchFrames ??= Array.from({ length: distinct }, (_, i) => makeFrame(width, height, i));
  const pool = window.benchFrames;
  const prepared = await host.invoke("prepare_output_bake", { projectId: "bench", outputId: "output",
    sequenceId: "s", duration: Math.max(frameCount, 1) / fps, fps, width, height });
  const headers = { "x-output-bake-directory": encodeHeader(prepared.directory) };
  if (frameCount === 0) {
    const calls = 30;
    const started = performance.now();
    for (let i = 0; i < calls; i++) {
      await host.invoke("write_output_bake_raw_frame", pool[i % distinct], { headers })
        .then(() => { throw new Error("a folder without an encoder took a frame"); }, (error) => {
          if (error !== "output bake encoder is not running") throw new Error(error);
        });
    }
    return { ipcMs: (performance.now() - started) / calls };
  }
  const started = performance.now();
  await host.invoke("start_output_bake_encoder", { directory: prepared.directory, outputId: "output",
    width, height, fps });
  for (let i = 0; i < frameCount; i++) {
    await host.invoke("write_output_bake_raw_frame", pool[i % distinct], { headers });
  }
  await host.invoke("finish_output_bake_encoder", { directory: prepared.directory });
  return { streamMs: performance.now() - started };
})().then(done, (error) => done({ error: String(error) }));`;

async function inPage(frameCount) {
  const answer = await asyncScript(pageBake, [frameCount, width, height, fps, distinctFrames, makeFrameSource]);
  if (answer.error) throw new Error(answer.error);
  return answer;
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
  await until("the page to load", () => script("return !!window.__QIRO_HOST__ && document.readyState === 'complete'"));

  const file = path.join(scratch, "frames.rgba");
  await writeFrameFile(file);
  // Alternating rounds, best of each: other load on the machine only slows a run down.
  let streamMs = Infinity;
  let fileMs = Infinity;
  for (let round = 0; round < rounds; round++) {
    streamMs = Math.min(streamMs, (await inPage(frames)).streamMs);
    fileMs = Math.min(fileMs, await ffmpegFromFile(file, path.join(scratch, "from-file.mp4")));
  }
  const { ipcMs } = await inPage(0);

  const ipcFps = frames / (streamMs / 1000);
  const fileFps = frames / (fileMs / 1000);
  const frameMib = (width * height * 4) / (1024 * 1024);
  console.log(`frames: ${frames} at ${width}x${height} RGBA (${frameMib.toFixed(2)} MiB each), best of ${rounds} rounds`);
  console.log(`page -> IPC -> ffmpeg: ${ipcFps.toFixed(1)} fps (${streamMs.toFixed(0)} ms, start to finish)`);
  console.log(`ffmpeg from a file:    ${fileFps.toFixed(1)} fps (${fileMs.toFixed(0)} ms)`);
  console.log(`IPC alone per frame:   ${ipcMs.toFixed(2)} ms (a frame request for a folder without an encoder)`);
  console.log(`ratio (IPC path / file): ${(ipcFps / fileFps).toFixed(3)}  (goal: at least 0.9)`);
} finally {
  await client.closeSession();
}
