// What the X server shows, read back for the end-to-end clients.
import { execFileSync, spawn } from "node:child_process";

// The colour of the screen pixel at (x, y) on $DISPLAY, as [r, g, b], without
// the pointer drawn over it.
export function screen_pixel(x, y) {
  const bytes = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0",
    "-video_size", "1x1", "-i", `${process.env.DISPLAY}+${x},${y}`, "-frames:v", "1", "-f", "rawvideo",
    "-pix_fmt", "rgb24", "-"]);
  return [...bytes.subarray(0, 3)];
}

// The whole screen of $DISPLAY as a PNG file.
export function screen_png(path) {
  const size = /dimensions:\s+(\d+x\d+)/.exec(execFileSync("xdpyinfo").toString())?.[1] ?? "1920x1080";
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size", size, "-i", process.env.DISPLAY, "-frames:v", "1", path]);
}

// The screen of $DISPLAY as it changes: one ffmpeg grabs it `fps` times a
// second, scaled down to width x height (nearest pixels), so that a reading
// costs no program start, which takes a second or more on a busy machine.
// `next()` answers the first picture that comes in after the call, as rgb24
// bytes, with `capturedAt`: when ffmpeg grabbed it, in Date.now()
// milliseconds (on a busy machine pictures reach us late and in bursts, so
// one that comes in after the call may be older than it); `next({ after })`
// answers the first one grabbed at or after `after`. `stop()` ends the
// grabber. `area` ([x, y, w, h] in screen pixels) grabs that part of the
// screen only, the whole screen by default.
export function screen_stream({ width = 192, height = 108, fps = 20, area = null } = {}) {
  const size = area ? `${area[2]}x${area[3]}` : /dimensions:\s+(\d+x\d+)/.exec(execFileSync("xdpyinfo").toString())?.[1] ?? "1920x1080";
  const input = area ? `${process.env.DISPLAY}+${area[0]},${area[1]}` : process.env.DISPLAY;
  // Every grabbed picture goes out as it is (no frames doubled or dropped
  // for a constant rate), with its grab time in showinfo's line on
  // standard error.
  const grabber = spawn("ffmpeg", ["-hide_banner", "-loglevel", "info", "-copyts", "-f", "x11grab", "-draw_mouse", "0",
    "-framerate", String(fps), "-video_size", size, "-i", input, "-vf", `scale=${width}:${height}:flags=neighbor,showinfo`,
    "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { stdio: ["ignore", "pipe", "pipe"] });
  const frameBytes = width * height * 3;
  let pending = Buffer.alloc(0);
  let waiting = [];
  let ended = null;
  // Grab times by picture number, and pictures read but not yet stamped;
  // both go out in picture order, a picture once its grab time is known.
  const captured = new Map();
  const unstamped = [];
  let delivered = 0;
  let lines = "";
  // x11grab stamps the wall clock in microseconds; a stamp far from it is
  // taken as the monotonic clock.
  const wall_of_grab_us = (us) => (Math.abs(us / 1000 - Date.now()) < 86400000 ? us / 1000 : Date.now() - (Number(process.hrtime.bigint() / 1000n) - us) / 1000);
  const deliver = () => {
    while (unstamped.length > 0 && captured.has(delivered)) {
      const frame = unstamped.shift();
      frame.capturedAt = captured.get(delivered);
      captured.delete(delivered);
      delivered += 1;
      const ready = waiting.filter(({ after }) => frame.capturedAt >= after);
      waiting = waiting.filter(({ after }) => frame.capturedAt < after);
      for (const { resolve } of ready) resolve(frame);
    }
  };
  grabber.stderr.on("data", (chunk) => {
    lines += chunk.toString();
    const complete = lines.split("\n");
    lines = complete.pop();
    for (const line of complete) {
      const match = /Parsed_showinfo.*\bn:\s*(\d+)\s+pts:\s*(\d+)/.exec(line);
      if (match && Number(match[1]) >= delivered) captured.set(Number(match[1]), wall_of_grab_us(Number(match[2])));
    }
    deliver();
  });
  grabber.stdout.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= frameBytes) {
      unstamped.push(Buffer.from(pending.subarray(0, frameBytes)));
      pending = pending.subarray(frameBytes);
    }
    deliver();
  });
  grabber.on("exit", (code, signal) => {
    ended = new Error(`the screen grabber ended (${signal ?? code})`);
    for (const { reject } of waiting) reject(ended);
    waiting = [];
  });
  return {
    width,
    height,
    next: ({ after = -Infinity } = {}) =>
      ended ? Promise.reject(ended) : new Promise((resolve, reject) => waiting.push({ after, resolve, reject })),
    stop() {
      if (!ended) grabber.kill();
    },
  };
}

// Waits until the screen has caught up with what was drawn: two pictures in
// a row, a tenth of a second apart, are the same. Answers false when it
// still moves after `timeoutMs` (a playing video never settles).
export async function screen_settled({ timeoutMs = 20000 } = {}) {
  const stream = screen_stream({ fps: 10 });
  try {
    return await settled_on(stream, Date.now() + timeoutMs);
  } finally {
    stream.stop();
  }
}

// Runs `action` and waits until the screen shows something else than before
// it and has settled there: a popup drawn, a list closed. Answers false when
// nothing changed within `timeoutMs`.
export async function screen_changed_by(action, { timeoutMs = 30000 } = {}) {
  const stream = screen_stream({ fps: 10 });
  try {
    const end = Date.now() + timeoutMs;
    const before = await stream.next();
    await action();
    while (Date.now() < end) {
      if (!(await stream.next()).equals(before)) return await settled_on(stream, end);
    }
    return false;
  } finally {
    stream.stop();
  }
}

async function settled_on(stream, end) {
  let previous = await stream.next();
  while (Date.now() < end) {
    const next = await stream.next();
    if (next.equals(previous)) return true;
    previous = next;
  }
  return false;
}
