// Reading a drawn bake frame as raw RGBA, rows top to bottom, every pixel
// opaque: the encoder's input. The 4:2:0 pass reads neither alpha nor needs
// the rows turned, so for it the bytes stay as the canvas gives them.
import type { RgbaRows } from "./bake_yuv420";

export interface CapturedBakeFrame {
  bytes: Uint8Array;
  /** Top first, every pixel opaque; unless read for the 4:2:0 pass, then as read. */
  rows: RgbaRows;
  captureMs: number;
  drawMs: number;
  readMs: number;
}

export interface CaptureOptions {
  now?: () => number;
  /** The bytes go to the 4:2:0 pass: leave their row order and alpha as read. */
  forConversion?: boolean;
}

/** The 2D canvas a bake keeps for views that draw without WebGL. */
export interface CaptureCanvasHolder {
  canvas?: HTMLCanvasElement;
}

export class BakeCaptureError extends Error {}

export function flip_rgba_rows(bytes: Uint8Array, width: number, height: number): void {
  const stride = width * 4;
  const row = new Uint8Array(stride);
  for (let top = 0, bottom = height - 1; top < bottom; top += 1, bottom -= 1) {
    const a = top * stride;
    const b = bottom * stride;
    row.set(bytes.subarray(a, a + stride));
    bytes.copyWithin(a, b, b + stride);
    bytes.set(row, b);
  }
}

function make_opaque(bytes: Uint8Array): void {
  for (let index = 3; index < bytes.length; index += 4) bytes[index] = 255;
}

type GL = WebGLRenderingContext | WebGL2RenderingContext;

// Asking for a context of another kind than the canvas has answers null, so
// this finds the canvas's own WebGL context without creating one on a 2D canvas.
function webgl_of(canvas: HTMLCanvasElement): GL | null {
  for (const name of ["webgl", "webgl2", "experimental-webgl"]) {
    try {
      const context = canvas.getContext(name) as GL | null;
      if (context && typeof context.readPixels === "function") return context;
    } catch {
      // not this kind
    }
  }
  return null;
}

export function capture_bake_frame(
  canvas: HTMLCanvasElement,
  holder: CaptureCanvasHolder,
  messages: { empty: string; unavailable: string },
  options: CaptureOptions = {},
): CapturedBakeFrame {
  const now = options.now ?? (() => performance.now());
  const { width, height } = canvas;
  if (!(width > 0) || !(height > 0)) throw new BakeCaptureError(messages.empty);
  const started = now();
  const gl = webgl_of(canvas);
  if (gl) {
    const bytes = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
    const read = now();
    if (options.forConversion) return { bytes, rows: "bottom-up", readMs: read - started, drawMs: 0, captureMs: read - started };
    flip_rgba_rows(bytes, width, height);
    make_opaque(bytes);
    const done = now();
    return { bytes, rows: "top-first", readMs: read - started, drawMs: done - read, captureMs: done - started };
  }
  let target = holder.canvas;
  if (!target) {
    target = document.createElement("canvas");
    holder.canvas = target;
  }
  if (target.width !== width) target.width = width;
  if (target.height !== height) target.height = height;
  const context = target.getContext("2d", { alpha: false, willReadFrequently: true });
  if (!context) throw new BakeCaptureError(messages.unavailable);
  context.globalCompositeOperation = "copy";
  context.fillStyle = "#000000";
  context.fillRect(0, 0, width, height);
  context.globalCompositeOperation = "source-over";
  context.drawImage(canvas, 0, 0);
  const drawn = now();
  const bytes = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
  if (!options.forConversion) make_opaque(bytes);
  const done = now();
  return { bytes, rows: "top-first", drawMs: drawn - started, readMs: done - drawn, captureMs: done - started };
}
