// Opens and closes the output window over and over through the dispatcher,
// as the output button does, and prints how much the program grows per
// cycle (its RSS and anonymous memory, and its WebKit processes' RSS).
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY (the wrapper that starts the
// program), CYCLES, DWELL_MS (how long each window stays open), RENDERER
// ("1": the engine draws the window, as for a native show).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const cycles = Number(process.env.CYCLES ?? 100);
const dwell = Number(process.env.DWELL_MS ?? 1500);
const renderer = process.env.RENDERER === "1";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function invoke(command, args) {
  const answer = await client.asyncScript(
    `const done = arguments[arguments.length - 1];
     window.__QIRO_HOST__.invoke(arguments[0], arguments[1]).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    [command, args]);
  if (!answer.ok) throw new Error(`${command}: ${answer.error}`);
  return answer.value;
}

function program_pid() {
  const wrapper = execFileSync("pgrep", ["-f", process.env.QIRO_E2E_BINARY], { encoding: "utf8" }).trim().split("\n")[0];
  return execFileSync("pgrep", ["-P", wrapper], { encoding: "utf8" }).trim().split("\n")[0];
}

// kB of the program and of its helper processes, by name.
function memory(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))[1]);
  const rows = execFileSync("ps", ["-eo", "pid=,ppid=,comm=,rss="], { encoding: "utf8" }).trim().split("\n").map((line) => line.trim().split(/\s+/));
  const helpers = {};
  const walk = (parent) => {
    for (const [child, ppid, name, rss] of rows) {
      if (ppid !== parent) continue;
      helpers[name] = (helpers[name] ?? 0) + Number(rss);
      walk(child);
    }
  };
  walk(pid);
  return { rss: field("Rss"), anon: field("Anonymous"), helpers };
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => client.script("return !!document.querySelector('main.workspace-grid') && !document.getElementById('startup-splash')"), 120000);
  const pid = program_pid();
  const [display] = await invoke("get_displays", {});
  const cycle = async () => {
    const { label } = await invoke("open_projection_output_window", { displayId: display.id, deferVisibilityUntilNativePresent: false });
    if (renderer) await invoke("init_native_renderer", { windowLabel: label });
    await pause(dwell);
    if (renderer) await invoke("close_native_renderer", { windowLabel: label });
    await invoke("close_projection_output_windows", {});
    await pause(150);
  };
  for (let i = 0; i < 10; i += 1) await cycle(); // caches and pools settle first
  await pause(2000);
  const start = memory(pid);
  console.log(`start: rss ${start.rss} kB, anonymous ${start.anon} kB, helpers ${JSON.stringify(start.helpers)}`);
  let last = start;
  for (let i = 1; i <= cycles; i += 1) {
    await cycle();
    if (i % 25 === 0 || i === cycles) {
      await pause(1000);
      last = memory(pid);
      console.log(`cycle ${i}: rss ${last.rss} kB, anonymous ${last.anon} kB, helpers ${JSON.stringify(last.helpers)}`);
    }
  }
  const per = (key) => ((last[key] - start[key]) / cycles).toFixed(1);
  console.log(`per cycle (${renderer ? "with" : "without"} the engine's renderer, ${dwell} ms open): rss ${per("rss")} kB, anonymous ${per("anon")} kB over ${cycles} cycles`);
} finally {
  await client.closeSession();
}
