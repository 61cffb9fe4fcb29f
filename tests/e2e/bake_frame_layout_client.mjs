// The script road's 4:2:0 layout in the real webview: the same frames, drawn,
// captured and baked once as RGBA and once converted by the page's WebGL
// pass, give videos that decode to the same pictures within one level, at an
// uneven size and at 1080p; and, with frames in flight, in the order they
// were sent: ffmpeg encoding the same frames from a file gives that video too.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { until, webDriverClient } from "./webdriver_client.mjs";
import { install_bake_road, page_bake_script } from "./lib/bake_road_page.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const scratch = mkdtempSync(path.join(tmpdir(), "qiro-bake-frame-layout-"));

// Gradients, hard edges, saturated and dark areas, and noise that moves from
// frame to frame: what a mapped show puts in front of the encoder.
const makeFrames = `window.makeBakeFrames = (width, height) => {
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 8 & 255;
  return Array.from({ length: 4 }, (_, index) => {
    const bytes = new Uint8Array(width * height * 4);
    for (let y = 0, o = 0; y < height; y++) {
      for (let x = 0; x < width; x++, o += 4) {
        const band = ((x + index * 37) >> 5) % 4;
        if (x < width / 3) {
          bytes[o] = (x * 255 / width + index * 20) & 255; bytes[o + 1] = y * 255 / height; bytes[o + 2] = 128;
        } else if (x < 2 * width / 3) {
          bytes[o] = band === 0 ? 255 : 0; bytes[o + 1] = band === 1 ? 255 : 16; bytes[o + 2] = band >= 2 ? 255 : 0;
        } else {
          bytes[o] = random(); bytes[o + 1] = random(); bytes[o + 2] = random();
        }
        bytes[o + 3] = random();
      }
    }
    return bytes;
  });
};`;

// The frames as the page builds them, encoded in order by ffmpeg from a file
// with the streaming encoder's own options.
function reference_video(width, height, count, folder) {
  const window = {};
  eval(makeFrames);
  const frames = window.makeBakeFrames(width, height);
  const raw = path.join(folder, `${width}x${height}.rgba`);
  writeFileSync(raw, Buffer.concat(Array.from({ length: count }, (_, i) => frames[i % frames.length])));
  const video = path.join(folder, `${width}x${height}.mp4`);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", `${width}x${height}`, "-r", "30", "-i", raw,
    "-an", "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p",
    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-movflags", "+faststart", video]);
  return video;
}

function largest_difference(a, b) {
  let worst = 0;
  let worstAt = 0;
  for (let i = 0; i < a.length; i++) {
    const difference = Math.abs(a[i] - b[i]);
    if (difference > worst) [worst, worstAt] = [difference, i];
  }
  return { worst, worstAt };
}

function decoded(video) {
  return execFileSync("ffmpeg", ["-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"], { maxBuffer: 1 << 30 });
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await client.call("POST", `/session/${client.session}/timeouts`, { script: 600000 });
  await until("the page", () => client.script("return !!window.__QIRO_HOST__ && document.readyState === 'complete'"), 60000);
  await install_bake_road(client.script);
  await client.script(`${makeFrames} return true;`);
  for (const [width, height] of [[642, 362], [1920, 1080]]) {
    const videos = {};
    for (const format of ["rgba", "yuv420p"]) {
      const bake = { outputId: `${format}-${width}x${height}`, width, height, fps: 30, format, count: 6 };
      const answer = await client.call("POST", `/session/${client.session}/execute/async`, { script: page_bake_script, args: [[bake]] }, 600000);
      const [video] = answer.videos;
      assert.equal(video.error, undefined, `${format} at ${width}x${height}: ${video.error}`);
      videos[format] = decoded(video.path);
    }
    const frameBytes = width * height * 3 / 2;
    assert.equal(videos.rgba.length, frameBytes * 6, `${width}x${height}: the RGBA bake's frames`);
    assert.equal(videos.yuv420p.length, videos.rgba.length, `${width}x${height}: the 4:2:0 bake's frames`);
    const { worst, worstAt } = largest_difference(videos.rgba, videos.yuv420p);
    assert.ok(worst <= 1, `${width}x${height}: frame ${Math.floor(worstAt / frameBytes)} differs by ${worst} levels at byte ${worstAt % frameBytes}`);
    const inOrder = largest_difference(decoded(reference_video(width, height, 6, scratch)), videos.yuv420p);
    assert.ok(inOrder.worst <= 1, `${width}x${height}: frame ${Math.floor(inOrder.worstAt / frameBytes)} is not the frame sent in its place (${inOrder.worst} levels off)`);
    console.log(`bake_frame_layout: ${width}x${height}, 6 frames: the 4:2:0 road's video is the RGBA road's (largest difference ${worst}), frames in the order sent`);
  }
} finally {
  await client.closeSession();
  rmSync(scratch, { recursive: true, force: true });
}
