// Drives the real program through WebKitWebDriver (W3C WebDriver over HTTP).
// Environment: QIRO_E2E_DRIVER (driver URL), QIRO_E2E_BINARY (the program),
// QIRO_E2E_PROBE_BINARY (the host with a stub handler, for the layer's own checks), QIRO_E2E_ASSET_FILE,
// QIRO_E2E_ASSET_BYTES (hex of the file's bytes), QIRO_E2E_VIDEO_FILE (a 4 s video).
import assert from "node:assert/strict";

import { checkList, until, webDriverClient } from "./webdriver_client.mjs";

const driver = process.env.QIRO_E2E_DRIVER;
const binary = process.env.QIRO_E2E_BINARY;
const probeBinary = process.env.QIRO_E2E_PROBE_BINARY;
const assetFile = process.env.QIRO_E2E_ASSET_FILE;
const assetHex = process.env.QIRO_E2E_ASSET_BYTES;
const videoFile = process.env.QIRO_E2E_VIDEO_FILE;

const client = webDriverClient(driver);
const { call, script, asyncScript, openSession, closeSession } = client;
const { check, passed: checks } = checkList();

// Runs host.invoke in the page and answers {ok, value} or {ok: false, error}.
const invoke = (command, args) => asyncScript(
  `const done = arguments[arguments.length - 1];
   window.__QIRO_HOST__.invoke(arguments[0], arguments[1])
     .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
  [command, args]);

try {
  await openSession(binary);

  await check("the main window shows the page", async () => {
    await until("the page", async () =>
      (await script("return document.readyState === 'complete' && !!document.body && document.body.innerText.length > 0")));
    const url = await call("GET", `/session/${client.session}/url`);
    assert.match(url, /^qiro:\/\/localhost\/index\.html/);
    assert.equal(await script("return typeof window.__QIRO_HOST__.invoke"), "function");
    assert.equal(await script("return globalThis.isQiro"), true);
    const rect = await call("GET", `/session/${client.session}/window/rect`);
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

  await check("a video seeks back and forth through the asset address", async () => {
    const answer = await asyncScript(
      `const done = arguments[arguments.length - 1];
       const video = document.createElement("video");
       video.muted = true;
       const seek = (time) => new Promise((resolve) => {
         video.addEventListener("seeked", () => resolve(video.currentTime), { once: true });
         video.currentTime = time;
       });
       video.addEventListener("error", () => done({ error: video.error && video.error.message }), { once: true });
       video.addEventListener("loadedmetadata", async () => {
         const seeked = [];
         for (const time of [3.5, 0.5, 2, 1]) seeked.push(await seek(time));
         done({ duration: video.duration, width: video.videoWidth, seeked });
       }, { once: true });
       video.src = window.__QIRO_HOST__.assetUrl(arguments[0]);
       document.body.appendChild(video);`,
      [videoFile]);
    assert.equal(answer.error, undefined, JSON.stringify(answer));
    assert.ok(Math.abs(answer.duration - 4) < 0.1, JSON.stringify(answer));
    assert.equal(answer.width, 160);
    answer.seeked.forEach((time, i) => assert.ok(Math.abs(time - [3.5, 0.5, 2, 1][i]) < 0.1, JSON.stringify(answer)));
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
  await check("alert does not block the main window's page", async () => {
    assert.equal(await script("return alert('hello') === undefined"), true);
    assert.equal(await script("return 1 + 1"), 2);
  });

  await check("a Korean label renders with real glyphs, not the boxes of a missing font", async () => {
    await script(`localStorage.setItem("qiro.locale", "ko"); localStorage.setItem("qiro.locale.preference", "1");
                  location.reload(); return true`);
    // The width of the label's text as drawn, and of as many U+0378 (no
    // character, so no font has it) in the label's font.
    const widths = await until("the Korean editor", async () => script(
      `const label = [...document.querySelectorAll("body *")]
         .find((e) => e.childElementCount === 0 && e.textContent.trim() === "효과");
       if (!label) return null;
       const range = document.createRange();
       range.selectNodeContents(label);
       const missing = document.createElement("span");
       missing.style.cssText = "position: absolute; white-space: pre; font: " + getComputedStyle(label).font;
       missing.textContent = "\u0378".repeat(label.textContent.trim().length);
       document.body.append(missing);
       const answer = { label: range.getBoundingClientRect().width, missing: missing.getBoundingClientRect().width };
       missing.remove();
       return answer;`));
    assert.ok(widths.label > 0, JSON.stringify(widths));
    assert.ok(Math.abs(widths.label - widths.missing) > 0.5, `no font draws Hangul: ${JSON.stringify(widths)}`);
  });

  await check("the page cannot navigate away from its origin", async () => {
    await script("window.location.href = 'http://127.0.0.1:9/'; return true");
    // The host answers a command the page sends after the navigation asked
    // its leave: the host has decided on it by then.
    assert.equal((await invoke("get_system_ram_bytes", {})).ok, true);
    assert.match(await call("GET", `/session/${client.session}/url`), /^qiro:\/\/localhost\//);
    assert.equal(await script("return window.open('qiro://localhost/index.html') === null"), true);
  });
  await script("localStorage.setItem('qiro.e2e', 'kept'); return true");
  await closeSession();

  if (probeBinary) {
    await openSession(probeBinary);
    await until("the probe's page", async () => (await script("return document.readyState === 'complete'")));
    await check("local storage survives a restart (one persistent web context)", async () => {
      assert.equal(await script("return localStorage.getItem('qiro.e2e')"), "kept");
    });
    await check("events emitted natively from another thread reach the page's listener", async () => {
      const answer = await asyncScript(
        `const done = arguments[arguments.length - 1];
         const host = window.__QIRO_HOST__;
         host.listen("probe-event", (event) => done(event.payload))
           .then(() => host.invoke("probe_emit", { event: "probe-event", payload: { n: 7, text: "클립" } }))
           .catch((error) => done({ error }));`);
      assert.deepEqual(answer, { n: 7, text: "클립" });
    });

    await check("a raw 8 MiB request arrives whole with its headers; plugin commands outside the grants are refused", async () => {
      const answer = await asyncScript(
        `const done = arguments[arguments.length - 1];
         const host = window.__QIRO_HOST__;
         const frame = new Uint8Array(8 * 1024 * 1024);
         frame[frame.length - 1] = 201;
         Promise.all([
           host.invoke("probe_raw", frame, { headers: { "X-Output-Bake-Directory": "/tmp/bake 1" } }),
           host.invoke("plugin:window|set_size", {}).catch((error) => error),
         ]).then(done, (error) => done({ error }));`);
      assert.deepEqual(answer, [
        { kind: "bytes", size: 8 * 1024 * 1024, last: 201, header: "/tmp/bake 1" },
        "plugin command not allowed",
      ]);
    });
  }
} finally {
  await closeSession();
}
console.log(`${checks.length} end-to-end checks passed`);
