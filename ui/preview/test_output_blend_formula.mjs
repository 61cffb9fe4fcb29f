// The output blend's factor by its formula, in double precision, and the
// checks of a whole frame: against the formula (white through an unblended
// surface that fills the output, darkened by the overlay) and against
// another frame. Used in Chromium and in WebKitGTK.

/**
 * One edge's factor at p (canvas units) for the edge from a to b of a quad
 * with that centre; `edge` holds topLength, bottomLength, position and the
 * gamma it is drawn with (below 0 or not a number: off).
 */
export function edge_factor(p, a, b, centre, edge) {
  const gamma = edge.gamma;
  if (!(gamma >= 0)) return 1;
  const length = Math.hypot(b.x - a.x, b.y - a.y);
  if (length < 0.001) return 1;
  const t = { x: (b.x - a.x) / length, y: (b.y - a.y) / length };
  let n = { x: -t.y, y: t.x };
  if ((centre.x - (a.x + b.x) / 2) * n.x + (centre.y - (a.y + b.y) / 2) * n.y < 0) n = { x: -n.x, y: -n.y };
  const s = { x: a.x + n.x * edge.position, y: a.y + n.y * edge.position };
  const along = ((p.x - s.x) * t.x + (p.y - s.y) * t.y) / length;
  if (!(along >= 0 && along <= 1)) return 1;
  const feather = edge.topLength + (edge.bottomLength - edge.topLength) * along;
  if (!(feather > 0)) return 1;
  const d = (p.x - s.x) * n.x + (p.y - s.y) * n.y;
  if (d > feather) return 1;
  if (d < 0) return 0;
  const x = d / feather;
  const smooth = x * x * (3 - 2 * x);
  return smooth <= 0 ? 0 : Math.min(1, Math.pow(smooth, Math.max(0.01, gamma)));
}

export function output_blend_factor(p, rect, blend) {
  if (Number.isNaN(blend.gamma)) return 1;
  const tl = { x: rect.x, y: rect.y };
  const tr = { x: rect.x + rect.width, y: rect.y };
  const br = { x: rect.x + rect.width, y: rect.y + rect.height };
  const bl = { x: rect.x, y: rect.y + rect.height };
  const centre = { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
  // An output edge is off when not enabled or without a gamma.
  const drawn = (e) => ({ ...e, gamma: e.enabled && !Number.isNaN(e.gamma) ? e.gamma : -1 });
  const f = Math.min(
    edge_factor(p, tl, bl, centre, drawn(blend.left)),
    edge_factor(p, tr, br, centre, drawn(blend.right)),
    edge_factor(p, tl, tr, centre, drawn(blend.top)),
    edge_factor(p, bl, br, centre, drawn(blend.bottom)),
  );
  return Math.min(1, Math.max(0, Math.pow(f, Math.max(0.01, blend.gamma))));
}

/** The pixels (top row first) that differ from 255 x factor by more than the tolerance, at most `limit` of them. */
export function overlay_mismatches(pixels, width, height, blend, tolerance, limit = 10) {
  const rect = { x: 0, y: 0, width: width / height, height: 1 };
  const wrong = [];
  for (let y = 0; y < height && wrong.length < limit; y += 1) {
    for (let x = 0; x < width && wrong.length < limit; x += 1) {
      const expected = Math.round(255 * output_blend_factor({ x: (x + 0.5) / height, y: (y + 0.5) / height }, rect, blend));
      const o = (y * width + x) * 4;
      if ([0, 1, 2].some((c) => Math.abs(pixels[o + c] - expected) > tolerance)) wrong.push(`${x},${y}: ${pixels[o]} wanted ${expected}`);
    }
  }
  return wrong;
}

/** Where two frames of the same size (RGBA, top row first) differ, at most `limit` pixels. */
export function differing_pixels(a, b, width, limit = 10) {
  const wrong = [];
  for (let o = 0; o < a.length && wrong.length < limit; o += 4) {
    if ([0, 1, 2, 3].some((c) => a[o + c] !== b[o + c])) wrong.push(`${(o / 4) % width},${Math.floor(o / 4 / width)}: ${a.slice(o, o + 4)} against ${b.slice(o, o + 4)}`);
  }
  if (a.length !== b.length) wrong.push(`sizes ${a.length} and ${b.length}`);
  return wrong;
}

const edge = (fields = {}) => ({ enabled: true, gamma: 1.2, position: 0, topLength: 0.05, bottomLength: 0.08, ...fields });

/** Output blends whose bands meet in corners, taper, move inwards or are off. */
export const overlay_cases = [
  { name: "feathers on every edge", blend: { enabled: true, gamma: 1.8, left: edge(), right: edge(), top: edge(), bottom: edge() } },
  {
    name: "a moved tapered edge, an edge off and an edge without a gamma",
    blend: { enabled: true, gamma: 0.7, left: edge({ position: 0.04, topLength: 0.25, bottomLength: 0.02 }), right: edge({ enabled: false }), top: edge({ gamma: Number.NaN }), bottom: edge({ gamma: 2.5 }) },
  },
];
