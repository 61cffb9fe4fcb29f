// Text clips drawn onto a canvas and encoded as planar YUV 4:2:0 with alpha
// in BT.709 limited range, the still-frame layout and the colours the native
// engine's compositor reads back.
import type { TextClip } from "./model";

export type CanvasFactory = (width: number, height: number) => HTMLCanvasElement | OffscreenCanvas | null;

function browser_canvas(width: number, height: number): HTMLCanvasElement | null {
  if (typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

const clamp_byte = (value: number) => Math.min(255, Math.max(0, Math.round(value)));

const KR = 0.2126;
const KB = 0.0722;
const KG = 1 - KR - KB;
const luma_of = (r: number, g: number, b: number) => KR * r + KG * g + KB * b;

/** Y (w x h), U and V (ceil(w/2) x ceil(h/2)), then A (w x h), rows without gaps. */
export function encode_yuva420(rgba: ArrayLike<number>, width: number, height: number): Uint8Array {
  const cw = Math.ceil(width / 2);
  const ch = Math.ceil(height / 2);
  const size = width * height;
  const out = new Uint8Array(2 * size + 2 * cw * ch);
  const uOffset = size;
  const vOffset = size + cw * ch;
  const aOffset = size + 2 * cw * ch;
  for (let i = 0; i < size; i += 1) {
    const r = rgba[i * 4]!;
    const g = rgba[i * 4 + 1]!;
    const b = rgba[i * 4 + 2]!;
    out[i] = clamp_byte(16 + (luma_of(r, g, b) * 219) / 255);
    out[aOffset + i] = rgba[i * 4 + 3]!;
  }
  for (let by = 0; by < ch; by += 1) {
    for (let bx = 0; bx < cw; bx += 1) {
      let r = 0;
      let g = 0;
      let b = 0;
      let n = 0;
      for (let y = by * 2; y < Math.min(height, by * 2 + 2); y += 1) {
        for (let x = bx * 2; x < Math.min(width, bx * 2 + 2); x += 1) {
          const p = (y * width + x) * 4;
          r += rgba[p]!;
          g += rgba[p + 1]!;
          b += rgba[p + 2]!;
          n += 1;
        }
      }
      r /= n;
      g /= n;
      b /= n;
      const luma = luma_of(r, g, b);
      out[uOffset + by * cw + bx] = clamp_byte(128 + (((b - luma) / (2 * (1 - KB))) * 224) / 255);
      out[vOffset + by * cw + bx] = clamp_byte(128 + (((r - luma) / (2 * (1 - KR))) * 224) / 255);
    }
  }
  return out;
}

export function bytes_to_base64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 32768) {
    text += String.fromCharCode(...bytes.subarray(i, i + 32768));
  }
  return btoa(text);
}

export function encode_yuva420_base64(canvas: HTMLCanvasElement | OffscreenCanvas): string | undefined {
  const context = canvas.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!context) return undefined;
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  return bytes_to_base64(encode_yuva420(data, canvas.width, canvas.height));
}

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** The clip's lines, centred as a block on the middle of a w x h canvas, cleared first. */
export function draw_text_clip(context: Context2D, clip: TextClip, w: number, h: number, scale = 1): void {
  context.clearRect(0, 0, w, h);
  context.fillStyle = clip.color;
  const size = clip.fontSize * scale;
  context.font = `${clip.fontWeight} ${size}px ${clip.fontFamily}`;
  context.textAlign = clip.textAlign;
  context.textBaseline = "middle";
  const x = clip.textAlign === "left" ? 0 : clip.textAlign === "right" ? w : w / 2;
  const lines = clip.text.split(/\r?\n/);
  const lineHeight = size * 1.2;
  lines.forEach((line, i) => {
    context.fillText(line, x, h / 2 - ((lines.length - 1) * lineHeight) / 2 + i * lineHeight);
  });
}

// The planes last drawn for a clip. Every timeline update asks again (up to
// 30 a second during playback); drawing each time made a full-size canvas
// per update, which kept the page's graphics busy and its memory swinging by
// hundreds of megabytes. An edited clip is a new record and is drawn anew.
const drawn = new WeakMap<TextClip, { size: string; createCanvas: CanvasFactory; frame: string }>();

/** The Base64 planes of a text clip, or nothing without a 2D canvas. */
export function rasterize_text_clip(
  clip: TextClip,
  width: number,
  height: number,
  scale: number,
  createCanvas: CanvasFactory = browser_canvas,
): string | undefined {
  const w = Math.max(1, Math.round(width));
  const h = Math.max(1, Math.round(height));
  const size = `${w}x${h}@${scale}`;
  const last = drawn.get(clip);
  if (last && last.size === size && last.createCanvas === createCanvas) return last.frame;
  let canvas: HTMLCanvasElement | OffscreenCanvas | null;
  try {
    canvas = createCanvas(w, h);
  } catch {
    return undefined;
  }
  const context = canvas?.getContext("2d") as Context2D | null | undefined;
  if (!canvas || !context) return undefined;
  draw_text_clip(context, clip, w, h, scale);
  const frame = encode_yuva420_base64(canvas);
  if (frame !== undefined) drawn.set(clip, { size, createCanvas, frame });
  return frame;
}
