// Draws the product and maker logos and the splash artwork as small flat PNGs.
// Run once by hand (node scripts/make-logos.mjs); the PNGs are committed.
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const outDir = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "logo");

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}
function encodePng(width, height, rgba) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// A canvas of shapes; each shape is a coverage test at a point plus a colour
// function, drawn with 2 x 2 supersampling for smooth edges.
function render(width, height, background, shapes) {
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      let acc = [0, 0, 0, 0];
      for (const [sx, sy] of [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]]) {
        let c = background.slice();
        for (const shape of shapes) {
          if (!shape.hit(x + sx, y + sy)) continue;
          const s = shape.color(x + sx, y + sy);
          const a = s[3] / 255;
          c = [c[0] * (1 - a) + s[0] * a, c[1] * (1 - a) + s[1] * a, c[2] * (1 - a) + s[2] * a, Math.max(c[3], s[3])];
        }
        acc = acc.map((v, i) => v + c[i] / 4);
      }
      rgba.set(acc.map((v) => Math.round(v)), (y * width + x) * 4);
    }
  }
  return encodePng(width, height, rgba);
}

const solid = (c) => () => c;
const ring = (cx, cy, r0, r1, color) => ({ hit: (x, y) => { const d = Math.hypot(x - cx, y - cy); return d >= r0 && d <= r1; }, color });
const rect = (x0, y0, w, h, color) => ({ hit: (x, y) => x >= x0 && x < x0 + w && y >= y0 && y < y0 + h, color });
const pill = (x0, y0, w, h, color) => ({
  hit: (x, y) => {
    const r = h / 2;
    const cx = Math.min(Math.max(x, x0 + r), x0 + w - r);
    return Math.hypot(x - cx, y - (y0 + r)) <= r;
  },
  color,
});
const band = (x0, y0, x1, y1, halfWidth, color) => ({
  hit: (x, y) => {
    const dx = x1 - x0, dy = y1 - y0;
    const t = Math.max(0, Math.min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= halfWidth;
  },
  color,
});
// Cyan to blue to violet along x, as the splash's progress bar.
const gradient = (x0, x1) => (x) => {
  const t = Math.max(0, Math.min(1, (x - x0) / (x1 - x0)));
  const stops = [[0, [0, 216, 238]], [0.55, [20, 126, 255]], [1, [140, 60, 255]]];
  for (let i = 1; i < stops.length; i += 1) {
    if (t <= stops[i][0]) {
      const [ta, ca] = stops[i - 1];
      const [tb, cb] = stops[i];
      const u = (t - ta) / (tb - ta);
      return [...ca.map((v, k) => v + (cb[k] - v) * u), 255];
    }
  }
  return [140, 60, 255, 255];
};

// The mark: a ring with a beam leaving it to the lower right, like a Q cast
// onto a wall, and a dot in the centre for the projector's lens.
function mark(cx, cy, size, color) {
  return [
    ring(cx, cy, size * 0.3, size * 0.4, color),
    band(cx + size * 0.18, cy + size * 0.18, cx + size * 0.46, cy + size * 0.46, size * 0.05, color),
    ring(cx, cy, 0, size * 0.08, color),
  ];
}

// A 5 x 7 block font for the few letters the pictures need.
const glyphs = {
  Q: ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
  I: ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
  R: ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
  O: ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
  B: ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
  X: ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
  H: ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
  A: ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
  V: ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
  E: ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
  N: ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
  v: ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
  0: ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
  1: ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
  ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
};
function text(str, x0, y0, cell, color) {
  const shapes = [];
  [...str].forEach((ch, i) => {
    glyphs[ch].forEach((row, gy) => {
      [...row].forEach((bit, gx) => {
        if (bit === "1") shapes.push(rect(x0 + (i * 6 + gx) * cell, y0 + gy * cell, cell, cell, color));
      });
    });
  });
  return shapes;
}

const white = [245, 247, 250, 255];
const black = [10, 12, 16, 255];
const clear = [0, 0, 0, 0];
const colourMark = (size) => mark(256, 236, size, gradient(256 - size * 0.4, 256 + size * 0.46));
const logos = {
  "QIRO_B.png": [clear, [...mark(256, 236, 360, solid(black)), ...text("QIRO", 196, 440, 6, solid(black))]],
  "QIRO_W.png": [clear, [...mark(256, 236, 360, solid(white)), ...text("QIRO", 196, 440, 6, solid(white))]],
  "QIRO_Cb.png": [black, [...colourMark(360), ...text("QIRO", 196, 440, 6, solid(white))]],
  "QIRO_Cw.png": [white, [...colourMark(360), ...text("QIRO", 196, 440, 6, solid(black))]],
};
for (const [name, [background, shapes]] of Object.entries(logos)) {
  writeFileSync(join(outDir, name), render(512, 512, background, shapes));
}

writeFileSync(
  join(outDir, "brixhavenlogo.png"),
  render(200, 100, clear, [
    rect(12, 22, 16, 56, solid(white)), rect(32, 22, 16, 26, solid(white)), rect(32, 52, 16, 26, solid(white)),
    ...text("BRIXHAVEN", 60, 40, 3, solid(white)),
  ]),
);

// Splash: mark and name on the left, the empty progress track and a version
// text where the page lays its own bar and version over them.
const W = 1536, H = 1024;
const track = [0.058 * W, 0.622 * H, 0.458 * W, 0.0125 * H];
writeFileSync(
  join(outDir, "initializing-qiro.png"),
  render(W, H, [5, 6, 8, 255], [
    ...mark(0.058 * W + 150, 0.34 * H, 300, gradient(0.058 * W, 0.058 * W + 300)),
    ...text("QIRO", 0.058 * W + 340, 0.34 * H - 70, 20, solid(white)),
    pill(...track, solid([32, 36, 43, 255])),
    ...text("v0.1.0", 0.471 * W + 4, 0.651 * H, 3, solid([119, 123, 134, 255])),
  ]),
);
