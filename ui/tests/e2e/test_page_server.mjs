// A page for browser tests on 127.0.0.1 (a secure context, as the program's
// own pages are): an empty document, a script, and media files served with
// byte ranges so that media elements can seek in them.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { createReadStream } from "node:fs";
import { basename, extname, join } from "node:path";

const MEDIA_TYPES = { ".webm": "video/webm", ".ogg": "audio/ogg", ".wav": "audio/wav", ".mp4": "video/mp4" };

export function serve_test_page({ script, mediaDir, background = "#252830" }) {
  const page = `<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0;background:${background};color:#d9dde7"><div id="root"></div><script src="/bundle.js"></script></body></html>`;
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    if (path === "/") return void response.writeHead(200, { "content-type": "text/html" }).end(page);
    if (path === "/bundle.js") return void response.writeHead(200, { "content-type": "text/javascript" }).end(script);
    if (!mediaDir || !path.startsWith("/media/")) return void response.writeHead(404).end();
    const file = join(mediaDir, basename(decodeURIComponent(path)));
    let size;
    try {
      size = (await stat(file)).size;
    } catch {
      return void response.writeHead(404).end();
    }
    const type = MEDIA_TYPES[extname(file)] ?? "application/octet-stream";
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range ?? "");
    if (!range) {
      response.writeHead(200, { "content-type": type, "content-length": size, "accept-ranges": "bytes" });
      return void response.end(await readFile(file));
    }
    const start = range[1] === "" ? Math.max(0, size - Number(range[2])) : Number(range[1]);
    const end = range[1] !== "" && range[2] !== "" ? Math.min(Number(range[2]), size - 1) : size - 1;
    response.writeHead(206, { "content-type": type, "content-length": end - start + 1, "content-range": `bytes ${start}-${end}/${size}`, "accept-ranges": "bytes" });
    createReadStream(file, { start, end }).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }));
  });
}
