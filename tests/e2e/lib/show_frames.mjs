// Reading a show's frame numbers back from the screen, for the end-to-end
// checks and the show-sync bench. The test clip carries its frame number in
// its top 40 % as a strip of bars, bit 0 on the left (white for 1, black for
// 0), over a blue band below: `counter_clip_filter` makes it for ffmpeg,
// `frame_number` reads it from an rgb24 picture that the clip fills.
import { screen_stream } from "./x_screen.mjs";

export const COUNTER_BITS = 10;

/** The ffmpeg filter of a counter clip (640 x 360 at `fps`, `seconds` long); `font` labels it with the number too. */
export function counter_clip_filter({ fps = 30, seconds, font }) {
  const bars = `geq=lum='if(lt(Y\\,H*0.4)\\,16+219*mod(floor(N/pow(2\\,floor(X*${COUNTER_BITS}/W)))\\,2)\\,60)':cb='if(lt(Y\\,H*0.4)\\,128\\,190)':cr='if(lt(Y\\,H*0.4)\\,128\\,110)'`;
  const label = font ? `,drawtext=fontfile=${font}:text='%{frame_num}':fontsize=100:fontcolor=yellow:x=(w-tw)/2:y=h*0.55` : "";
  return `color=c=black:s=640x360:r=${fps}:d=${seconds},format=yuv420p,${bars}${label}`;
}

/**
 * The frame number a picture shows (the clip filling the rectangle x0, y0,
 * w, h of a width-wide picture; the whole picture by default), or null when
 * it shows no frame of the clip (black, another picture, a torn one): each
 * bar must be clearly white or black and the band below them blue.
 */
export function frame_number(bytes, width, height, { offset = 0, rect = [0, 0, width, height] } = {}) {
  const [x0, y0, w, h] = rect;
  const at = (fx, fy) => {
    const i = offset + (Math.min(height - 1, Math.round(y0 + fy * h)) * width + Math.min(width - 1, Math.round(x0 + fx * w))) * 3;
    return [bytes[i], bytes[i + 1], bytes[i + 2]];
  };
  const band = at(0.06, 0.75);
  if (!(band[2] > band[0] + 40 && band[2] > 90)) return null;
  let number = 0;
  for (let bit = 0; bit < COUNTER_BITS; bit += 1) {
    const [r, g, b] = at((bit + 0.5) / COUNTER_BITS, 0.2);
    const luma = (r + g + b) / 3;
    if (luma > 170) number += 2 ** bit;
    else if (luma > 80) return null;
  }
  return number;
}

/**
 * Grabs the screen continuously and keeps, for every picture, when it was
 * grabbed (Date.now() milliseconds) and the frame number each window shows
 * ({ name: [x, y, w, h] } in screen pixels, the monitors the windows fill;
 * by default the whole 1920 x 1080 screen, as `window`). One picture holds
 * every window, grabbed at one moment, at `scale` of the screen's size.
 * `take()` answers the readings since the last take.
 */
export function record_frames({ windows = { window: [0, 0, 1920, 1080] }, scale = 2 / 15, fps = 30 } = {}) {
  const rects = Object.values(windows);
  const [left, top] = [Math.min(...rects.map((r) => r[0])), Math.min(...rects.map((r) => r[1]))];
  const area = [left, top, Math.max(...rects.map((r) => r[0] + r[2])) - left, Math.max(...rects.map((r) => r[1] + r[3])) - top];
  const [width, height] = [Math.round(area[2] * scale), Math.round(area[3] * scale)];
  const screen = screen_stream({ width, height, fps, area });
  const regions = Object.fromEntries(Object.entries(windows).map(([name, [x, y, w, h]]) => [name, [(x - left) * scale, (y - top) * scale, w * scale, h * scale]]));
  let readings = [];
  let stopped = false;
  let latest = null;
  const loop = (async () => {
    while (!stopped) {
      let picture;
      try {
        picture = await screen.next();
      } catch {
        return;
      }
      const reading = { at: picture.capturedAt, frames: {} };
      for (const [name, rect] of Object.entries(regions)) reading.frames[name] = frame_number(picture, width, height, { rect });
      readings.push(reading);
      latest = reading;
    }
  })();
  return {
    width,
    height,
    /** The next reading to come in. */
    async next() {
      const after = latest;
      while (latest === after) await new Promise((resolve) => setTimeout(resolve, 10));
      return latest;
    },
    take() {
      const taken = readings;
      readings = [];
      return taken;
    },
    async stop() {
      stopped = true;
      screen.stop();
      await loop;
    },
  };
}

/**
 * The editor's frame at a moment, from samples [{ at, frame }] of it
 * (linear between the samples around it; null outside them).
 */
export function editor_frame_at(samples, at) {
  for (let i = 1; i < samples.length; i += 1) {
    const [a, b] = [samples[i - 1], samples[i]];
    if (a.at <= at && at <= b.at) return b.at === a.at ? a.frame : a.frame + ((b.frame - a.frame) * (at - a.at)) / (b.at - a.at);
  }
  return null;
}

/** Spans ({ from, to, ms }) in which a window showed no frame, from readings of one window [{ at, frame }]. */
export function blank_spans(readings) {
  const spans = [];
  let from = null;
  let lastShown = null;
  for (const { at, frame } of readings) {
    if (frame === null) {
      if (from === null) from = lastShown ?? at;
    } else {
      if (from !== null) spans.push({ from, to: at, ms: at - from });
      from = null;
      lastShown = at;
    }
  }
  if (from !== null && readings.length > 0) spans.push({ from, to: readings.at(-1).at, ms: readings.at(-1).at - from });
  return spans;
}

/** Median, 95th percentile and worst of a list of numbers (nulls when empty). */
export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const pick = (q) => (sorted.length === 0 ? null : sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1) + 0.5))]);
  return { median: pick(0.5), p95: pick(0.95), worst: sorted.length === 0 ? null : Math.max(...sorted.map(Math.abs)) };
}

/**
 * How far apart two windows were, in frames, in the pictures that show a
 * frame in both (readings of record_frames): the absolute differences; with
 * `loopFrames`, the way round a loop wrap when that is shorter.
 */
export function window_differences(readings, a, b, { loopFrames = Infinity } = {}) {
  return readings
    .filter((r) => r.frames[a] !== null && r.frames[b] !== null)
    .map((r) => Math.abs(r.frames[a] - r.frames[b]))
    .map((d) => Math.min(d, loopFrames - d));
}

/**
 * For readings of forward playback: at each picture that shows a frame in
 * both windows, how long one window had been more than `beyond` frames
 * behind the other ({ at, ms }): since the first picture in which the other
 * showed a frame that far ahead of the one it shows now; 0 when it is not
 * that far behind. A window drawn a moment after the other is behind for
 * that moment only, however far the show moved on between two of their
 * pictures; one that hangs or runs late is behind for as long as it does.
 */
export function windows_apart_ms(readings, a, b, { beyond = 0 } = {}) {
  const behind_since = (ahead, frame, upto) => {
    let since = readings[upto].at;
    for (let j = upto; j >= 0; j -= 1) {
      const shown = readings[j].frames[ahead];
      if (shown === null) continue;
      if (shown <= frame + beyond) break;
      since = readings[j].at;
    }
    return since;
  };
  return readings.flatMap((r, i) => {
    const [fa, fb] = [r.frames[a], r.frames[b]];
    if (fa === null || fb === null) return [];
    if (Math.abs(fa - fb) <= beyond) return [{ at: r.at, ms: 0 }];
    return [{ at: r.at, ms: r.at - (fa > fb ? behind_since(a, fb, i) : behind_since(b, fa, i)) }];
  });
}
