// Drives the real program through WebKitWebDriver: the page sends one
// update_native_timeline as the editor does, for shows of 200, 2,000 and
// 20,000 clips (one clip per layer at the playhead) and for states of that
// many clips (every clip at the playhead), into the running engine; beside
// each, the same bytes crossing alone. Prints means and growth; asserts nothing.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const runs = Number(process.env.QIRO_BENCH_RUNS || 15);
const client = webDriverClient(process.env.QIRO_BENCH_DRIVER, { timeoutMs: 600000 });
const scratch = mkdtempSync(path.join(tmpdir(), "qiro-timeline-update-bench-"));
// One small clip that every clip of the show plays: the engine's decoders stay few and cheap.
const item = { path: path.join(scratch, "clip.mp4"), width: 320, height: 180 };
execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=20", "-pix_fmt", "yuv420p", item.path]);

try {
  await client.openSession(process.env.QIRO_BENCH_BINARY);
  await client.call("POST", `/session/${client.session}/timeouts`, { script: 600000 });
  await until("the page to load", () => client.script("return !!window.__QIRO_HOST__ && document.readyState === 'complete'"));
  const script = await bundle_for_page(path.join(here, "timeline_update_page.ts"), "TimelineUpdateBench");
  await client.script(`${script}\nwindow.TimelineUpdateBench = TimelineUpdateBench; return true;`);
  // The engine, as the editor switches it on (with no window); a second init changes nothing.
  await client.asyncScript(`const done = arguments[arguments.length - 1];
    window.__QIRO_HOST__.invoke("init_native_renderer", { windowLabel: "" }).then(() => done(true), (error) => done(String(error)));`);
  const measure = (clips, allAtOnce) =>
    client.asyncScript(`const done = arguments[arguments.length - 1];
      window.TimelineUpdateBench.measure_update(...arguments[0]).then(done, (error) => done({ error: String(error) }));`, [[clips, allAtOnce, runs, item]]);
  console.log(`one update_native_timeline from the page into the running engine, mean of ${runs}`);
  for (const [allAtOnce, title] of [[false, "a show of N clips on 20 layers (20 at the playhead)"], [true, "states of N clips (every clip at the playhead)"]]) {
    console.log(`-- ${title}:`);
    const figures = [];
    for (const clips of [200, 2000, 20000]) {
      const f = await measure(clips, allAtOnce);
      if (f.error) throw new Error(f.error);
      figures.push(f);
      const host = f.updateMs - f.buildMs - f.stringifyMs - f.crossingMs;
      console.log(`N ${String(clips).padStart(5)}: ${String(f.stateClips).padStart(5)} clips sent, ${(f.bytes / 1024).toFixed(0).padStart(6)} KiB; ` +
        `update ${f.updateMs.toFixed(2)} ms end to end (build ${f.buildMs.toFixed(2)}, text ${f.stringifyMs.toFixed(2)}, ` +
        `crossing of the bytes alone ${f.crossingMs.toFixed(2)}, read and apply about ${Math.max(0, host).toFixed(2)}); ` +
        `${(f.updateMs / 16).toFixed(2)} of a 16 ms frame`);
    }
    const growth = (a, b) => (figures[b].updateMs / figures[a].updateMs).toFixed(1);
    console.log(`growth: 200 -> 2,000 clips x${growth(0, 1)}, 2,000 -> 20,000 x${growth(1, 2)} (linear: x10)`);
  }
} finally {
  await client.closeSession();
  rmSync(scratch, { recursive: true, force: true });
}
