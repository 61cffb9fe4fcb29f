// Opens a show of one 20 s clip on a surface shown by two outputs (each on
// a display of its own where there are two; Xvfb has one, and so one
// output window), then reads, for a few seconds each, the CPU time of the
// program's web processes: the editor's page and, while the output button's
// windows are open, each window's page; paused and playing, engine off and
// on. Prints each reading as a share of one core, with the machine's load.
// Environment: QIRO_E2E_DRIVER, QIRO_E2E_BINARY, QIRO_BENCH_CLIP,
// QIRO_BENCH_SECONDS.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";

import { until, webDriverClient } from "../../tests/e2e/webdriver_client.mjs";

const client = webDriverClient(process.env.QIRO_E2E_DRIVER);
const { script } = client;
const seconds = Number(process.env.QIRO_BENCH_SECONDS ?? 5);
const clip = process.env.QIRO_BENCH_CLIP;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

function program_pid() {
  const wrapper = execFileSync("pgrep", ["-f", process.env.QIRO_E2E_BINARY], { encoding: "utf8" }).trim().split("\n")[0];
  return execFileSync("pgrep", ["-P", wrapper], { encoding: "utf8" }).trim().split("\n")[0];
}

// The program's web processes (pages), oldest first: the editor's is the first.
function web_processes(pid) {
  const rows = execFileSync("ps", ["-eo", "pid=,ppid=,comm=,etimes="], { encoding: "utf8" }).trim().split("\n").map((line) => line.trim().split(/\s+/));
  const found = [];
  const walk = (parent) => {
    for (const [child, ppid, name, age] of rows) {
      if (ppid !== parent) continue;
      if (name.startsWith("WebKitWebProces")) found.push({ pid: child, age: Number(age) });
      walk(child);
    }
  };
  walk(pid);
  return found.sort((a, b) => b.age - a.age || Number(a.pid) - Number(b.pid)).map((p) => p.pid);
}

const cpu_ticks = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);
};

// Each page's CPU over the reading, as a share of one core.
async function reading(pids) {
  const before = pids.map(cpu_ticks);
  const started = process.hrtime.bigint();
  await pause(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  return pids.map((pid, i) => (cpu_ticks(pid) - before[i]) / TICKS / wall);
}

const playing = () => script("return document.querySelector('.preview-play-button').getAttribute('aria-label') === 'Pause'");
async function set_playing(on) {
  if ((await playing()) === on) return;
  await client.clickElement(".preview-play-button");
  await until(on ? "playback" : "pause", async () => (await playing()) === on, 10000);
}
const output_open = () => script("return document.querySelector('.app-output-button').getAttribute('aria-pressed') === 'true'");
async function set_outputs(open) {
  if ((await output_open()) === open) return;
  await client.clickElement(".app-output-button");
  await until(`outputs ${open ? "open" : "closed"}`, async () => (await output_open()) === open, 30000);
}

async function show_text(displays) {
  const code = await bundle_for_page(new URL("../../ui/tests/e2e/output_show.ts", import.meta.url).pathname, "OutputShow");
  const { video_show_text } = new Function(`${code}; return OutputShow;`)();
  const show = JSON.parse(video_show_text("page cpu", { path: clip, duration: 20 }, { path: clip }));
  const [first] = show.project.outputs;
  show.project.outputs = displays.map((display, i) => ({ ...first, id: `output-${i}`, name: `Output ${i + 1}`, displayId: display.id }));
  show.project.sequences[0].duration = 20;
  return JSON.stringify(show);
}

async function open_project(text) {
  await script(
    `const input = document.querySelector('input[data-file-input="project"]');
     const files = new DataTransfer();
     files.items.add(new File([arguments[0]], "page-cpu.qiro", { type: "application/json" }));
     input.files = files.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     return true;`,
    [text],
  );
}

const percent = (share) => `${(share * 100).toFixed(1)} %`;

async function measure(road) {
  const pid = program_pid();
  const rows = [];
  const run = async (label) => {
    const pids = web_processes(pid);
    const shares = await reading(pids);
    rows.push(`${road}, ${label}: editor ${percent(shares[0])}${shares.slice(1).map((s, i) => `, output page ${i + 1} ${percent(s)}`).join("")} (load ${loadavg()[0].toFixed(1)})`);
    console.log(rows.at(-1));
  };
  await set_outputs(false);
  await set_playing(false);
  // The proxies and HAP versions are made first: their progress is not what is read.
  await until("the media work's end", () => script("return !document.querySelector('.proxy-status-indicator')"), 300000);
  await pause(2000);
  await run("no output window, paused");
  await set_playing(true);
  await run("no output window, playing");
  await set_playing(false);
  await set_outputs(true);
  await until("the output pages", () => web_processes(pid).length >= 2, 30000);
  await pause(3000);
  await run("output windows open, paused");
  await set_playing(true);
  await run("output windows open, playing");
  await set_playing(false);
  await set_outputs(false);
}

try {
  await client.openSession(process.env.QIRO_E2E_BINARY);
  await until("the editor", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]') && !document.getElementById('startup-splash')"), 120000);
  const displays = JSON.parse(await client.asyncScript(`const done = arguments[arguments.length - 1];
    window.__QIRO_HOST__.invoke("get_displays", {}).then((d) => done(JSON.stringify(d)), (e) => done(JSON.stringify({ error: String(e) })));`));
  if (!Array.isArray(displays) || displays.length === 0) throw new Error(`no display: ${JSON.stringify(displays)}`);
  const text = await show_text([displays[0], displays[1] ?? displays[0]]);
  for (const engine of ["0", "1"]) {
    await script(`localStorage.setItem('qiro.useNativeEngine', arguments[0]); return true`, [engine]);
    await client.call("POST", `/session/${client.session}/refresh`, {});
    await until("the editor again", () => script("return !!document.querySelector('main[aria-label=\"QIRO editor\"]') && !document.getElementById('startup-splash')"), 60000);
    await open_project(text);
    await until("the show", () => script("return document.querySelectorAll('.timeline-clip-video').length > 0"), 30000);
    if (engine === "1") {
      await until("the HAP version", () => script("return document.querySelector('.media-item[data-hap-status]')?.dataset.hapStatus === 'available'"), 300000);
    }
    await measure(engine === "1" ? "engine on" : "engine off");
  }
} finally {
  await client.closeSession(5000);
}
