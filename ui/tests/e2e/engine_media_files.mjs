// The media of the engine media page (engine_media_page.tsx), made with
// ffmpeg: a 12 s tone and a 12 s test film with sound.
import { execFileSync } from "node:child_process";
import { join } from "node:path";

export function make_media(dir) {
  const ffmpeg = (...args) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { stdio: "inherit" });
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-c:a", "libopus", join(dir, "tone.ogg"));
  ffmpeg(
    "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=12",
    "-f", "lavfi", "-i", "sine=frequency=220:duration=12",
    "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-g", "15", "-b:v", "300k",
    "-c:a", "libvorbis", "-shortest", join(dir, "film.webm"),
  );
}
