import { join } from "node:path";
import { launch_chromium, here as e2e } from "../../ui/tests/e2e/browser.mjs";
import { bundle_for_page } from "../../ui/tests/e2e/bundle.mjs";
import { serve_test_page } from "../../ui/tests/e2e/test_page_server.mjs";
const script = await bundle_for_page(join(e2e, "stage_page.tsx"), "StagePage");
const server = await serve_test_page({ script });
const browser = await launch_chromium();
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
await page.goto(server.origin + "/");
await page.evaluate(() => window.StagePage.mount({ surfaces: 50, clips: 2000 }));
const handle = page.locator('[aria-label="bottomRight quad handle"]');
await handle.waitFor();
const box = await handle.boundingBox();
const cdp = await page.context().newCDPSession(page);
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
await page.mouse.move(box.x + 6, box.y + 6); await page.mouse.down();
await cdp.send("Profiler.start");
for (let i = 1; i <= 10; i++) { await page.mouse.move(box.x + 6 + i * 2, box.y + 6); await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))); }
const { profile } = await cdp.send("Profiler.stop");
await page.mouse.up();
const self = new Map(); const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const dt = profile.timeDeltas; const counts = new Map();
profile.samples.forEach((id, i) => counts.set(id, (counts.get(id) ?? 0) + (dt[i] ?? 0)));
for (const [id, t] of counts) { const n = byId.get(id); const key = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`; self.set(key, (self.get(key) ?? 0) + t); }
const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 30);
for (const [k, t] of top) console.log((t / 1000).toFixed(1).padStart(8), "ms", k);
// inclusive for named functions
const parent = new Map(); for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
const incl = new Map();
for (const [id, t] of counts) { const seen = new Set(); let cur = id; while (cur !== undefined) { const n = byId.get(cur); const name = n.callFrame.functionName; if (name && !seen.has(name)) { seen.add(name); incl.set(name, (incl.get(name) ?? 0) + t); } cur = parent.get(cur); } }
console.log("--- inclusive");
for (const [k, t] of [...incl].sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log((t / 1000).toFixed(1).padStart(8), "ms", k);
await browser.close(); server.close();
