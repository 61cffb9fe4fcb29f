// Drives the real program through WebKitWebDriver (W3C WebDriver over HTTP).
// Environment: QIRO_E2E_DRIVER (driver URL), QIRO_E2E_BINARY, QIRO_E2E_ASSET_FILE,
// QIRO_E2E_ASSET_BYTES (hex of the file's bytes).
import assert from "node:assert/strict";

const driver = process.env.QIRO_E2E_DRIVER;
const binary = process.env.QIRO_E2E_BINARY;
const assetFile = process.env.QIRO_E2E_ASSET_FILE;
const assetHex = process.env.QIRO_E2E_ASSET_BYTES;

async function call(method, path, body, timeoutMs = 30000) {
  const response = await fetch(driver + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

let session;
const script = (source, args = []) => call("POST", `/session/${session}/execute/sync`, { script: source, args });
const asyncScript = (source, args = []) => call("POST", `/session/${session}/execute/async`, { script: source, args });

async function until(what, probe, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Runs host.invoke in the page and answers {ok, value} or {ok: false, error}.
const invoke = (command, args) => asyncScript(
  `const done = arguments[arguments.length - 1];
   window.__QIRO_HOST__.invoke(arguments[0], arguments[1])
     .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
  [command, args]);

const checks = [];
async function check(name, body) {
  await body();
  checks.push(name);
  console.log(`ok - ${name}`);
}

try {
  const created = await call("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  }, 60000);
  session = created.sessionId;

  await check("the main window shows the page", async () => {
    await until("the page", async () =>
      (await script("return document.readyState === 'complete' && !!document.body && document.body.innerText.length > 0")));
    const url = await call("GET", `/session/${session}/url`);
    assert.match(url, /^qiro:\/\/localhost\/index\.html/);
    assert.equal(await script("return typeof window.__QIRO_HOST__.invoke"), "function");
    const rect = await call("GET", `/session/${session}/window/rect`);
    assert.ok(rect.width >= 936 && rect.height >= 664, `window rect ${JSON.stringify(rect)}`);
  });

  await check("get_system_ram_bytes answers a number through the real IPC", async () => {
    const answer = await invoke("get_system_ram_bytes", {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(typeof answer.value, "number");
    assert.ok(answer.value > 0);
  });

  await check("an invalid call rejects with the exact error text", async () => {
    const answer = await invoke("read_image_file", {});
    assert.deepEqual(answer, {
      ok: false,
      error: "invalid args `path` for command `read_image_file`: command read_image_file missing required key path",
    });
    assert.deepEqual(await invoke("no_such_command", {}), { ok: false, error: "Command no_such_command not found" });
  });

  await check("a file under $HOME loads through the asset address with a byte range", async () => {
    const answer = await asyncScript(
      `const done = arguments[arguments.length - 1];
       const url = window.__QIRO_HOST__.assetUrl(arguments[0]);
       fetch(url, { headers: { Range: "bytes=2-5" } }).then(async (response) => done({
         url, status: response.status, range: response.headers.get("Content-Range"),
         bytes: Array.from(new Uint8Array(await response.arrayBuffer())),
       }), (error) => done({ url, error: String(error) }));`,
      [assetFile]);
    const expected = Buffer.from(assetHex, "hex");
    assert.equal(answer.status, 206, JSON.stringify(answer));
    assert.equal(answer.range, `bytes 2-5/${expected.length}`);
    assert.deepEqual(answer.bytes, Array.from(expected.subarray(2, 6)));
  });

  await check("the asset address refuses paths outside the scope and requests without the token", async () => {
    const answer = await asyncScript(
      `const done = arguments[arguments.length - 1];
       const host = window.__QIRO_HOST__;
       const status = (url) => fetch(url).then((r) => r.status, (e) => String(e));
       Promise.all([
         status(host.assetUrl("/etc/passwd")),
         status(host.assetUrl(arguments[0]).replace("/" + host.assetToken + "/", "/")),
       ]).then(done);`,
      [assetFile]);
    assert.deepEqual(answer, [403, 404]);
  });
  if (process.env.QIRO_E2E_PROBE === "1") {
    await check("events emitted natively from another thread reach the page's listener", async () => {
      const answer = await asyncScript(
        `const done = arguments[arguments.length - 1];
         const host = window.__QIRO_HOST__;
         host.listen("probe-event", (event) => done(event.payload))
           .then(() => host.invoke("probe_emit", { event: "probe-event", payload: { n: 7, text: "클립" } }))
           .catch((error) => done({ error }));`);
      assert.deepEqual(answer, { n: 7, text: "클립" });
    });
  }

  await check("alert does not block the main window's page", async () => {
    assert.equal(await script("return alert('hello') === undefined"), true);
    assert.equal(await script("return 1 + 1"), 2);
  });

  await check("the page cannot navigate away from its origin", async () => {
    await script("window.location.href = 'http://127.0.0.1:9/'; return true");
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.match(await call("GET", `/session/${session}/url`), /^qiro:\/\/localhost\//);
    assert.equal(await script("return window.open('qiro://localhost/index.html') === null"), true);
  });
} finally {
  if (session) await call("DELETE", `/session/${session}`).catch(() => {});
}
console.log(`${checks.length} end-to-end checks passed`);
