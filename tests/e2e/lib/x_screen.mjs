// What the X server shows, read back for the end-to-end clients.
import { execFileSync } from "node:child_process";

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
