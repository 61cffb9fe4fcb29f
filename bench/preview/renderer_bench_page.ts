// The benchmark's page: the preview renderer at 1080p with N edge-blended
// surfaces, timed per frame with the GL work finished, beside one plain quad
// drawn on the same context.
import type { ActiveVisualClip } from "../../ui/project/active_clips";
import type { EdgeBlend, VisualClip } from "../../ui/project/model";
import { rect_to_quad } from "../../ui/preview/geometry";
import { create_preview_renderer, type PreviewLayer } from "../../ui/preview/preview_renderer";
import type { ProjectionTarget } from "../../ui/preview/projection_target";

const WIDTH = 1920;
const HEIGHT = 1080;
const ASPECT = WIDTH / HEIGHT;

const edge = { enabled: true, gamma: 1.2, position: 0, topLength: 0.05, bottomLength: 0.08 };
const blend: EdgeBlend = { enabled: true, gamma: 1.8, left: edge, right: edge, top: edge, bottom: edge };

async function gradient_image(): Promise<HTMLImageElement> {
  const canvas = document.createElement("canvas");
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  const context = canvas.getContext("2d")!;
  const fill = context.createLinearGradient(0, 0, WIDTH, HEIGHT);
  fill.addColorStop(0, "#c86432");
  fill.addColorStop(1, "#3264c8");
  context.fillStyle = fill;
  context.fillRect(0, 0, WIDTH, HEIGHT);
  const image = new Image();
  image.src = canvas.toDataURL("image/png");
  await image.decode();
  return image;
}

// N surfaces in a near-square grid over the output, each showing its cell of the sequence.
function targets(count: number): ProjectionTarget[] {
  const columns = Math.ceil(Math.sqrt(count));
  const rows = Math.ceil(count / columns);
  return Array.from({ length: count }, (_, i) => {
    const cell = { x: ((i % columns) * ASPECT) / columns, y: Math.floor(i / columns) / rows, width: ASPECT / columns, height: 1 / rows };
    const quad = rect_to_quad(cell);
    return { id: `s${i}`, name: `s${i}`, enabled: true, sourceUv: quad, sourceQuad: quad, transform: quad, blend };
  });
}

function mount_canvas(): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  Object.assign(canvas.style, { width: `${WIDTH}px`, height: `${HEIGHT}px`, display: "block" });
  document.body.append(canvas);
  return canvas;
}

/** Median milliseconds per frame of the renderer with `count` surfaces. */
export async function renderer_frame_ms(count: number, frames: number): Promise<number> {
  const image = await gradient_image();
  const clip = { id: "image", type: "image", name: "image" } as VisualClip;
  const active = { clip, clipTime: 0, opacity: 1, transform: rect_to_quad({ x: 0, y: 0, width: ASPECT, height: 1 }) } as ActiveVisualClip;
  const layers: PreviewLayer[] = [{ activeVisualClip: active, source: image }];
  const canvas = mount_canvas();
  const times: number[] = [];
  await new Promise<void>((resolve) => {
    const handle = create_preview_renderer(canvas, {
      layers: () => layers,
      isPlaying: () => true,
      isOpaqueBackground: () => true,
      targets: () => targets(count),
      outputBlend: () => blend,
      blendBounds: () => ({ x: 0, y: 0, width: ASPECT, height: 1 }),
      sequence: () => ({ id: "seq", width: WIDTH, height: HEIGHT }),
      view: () => ({ x: 0, y: 0, scale: HEIGHT }),
      // Reading a pixel inside the frame waits for its GL work, so the
      // render time includes it.
      frameRenderedCallback: () => () => sync(canvas.getContext("webgl")!),
      onStatus: (status) => {
        if (status.renderMs === null) return;
        times.push(status.renderMs);
        if (times.length < frames + 5) return;
        handle?.destroy();
        canvas.remove();
        resolve();
      },
    });
  });
  return median(times.slice(5));
}

/** Median milliseconds of one untextured quad over the whole 1080p canvas, finished. */
export function plain_quad_ms(frames: number): number {
  const canvas = mount_canvas();
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  const gl = canvas.getContext("webgl", { alpha: false, preserveDrawingBuffer: true })!;
  const shader = (type: number, source: string) => {
    const made = gl.createShader(type)!;
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  };
  const program = gl.createProgram()!;
  gl.attachShader(program, shader(gl.VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }"));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, "precision mediump float; void main() { gl_FragColor = vec4(0.8, 0.4, 0.2, 1.0); }"));
  gl.bindAttribLocation(program, 0, "p");
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.viewport(0, 0, WIDTH, HEIGHT);
  const times: number[] = [];
  for (let i = 0; i < frames + 5; i += 1) {
    const start = performance.now();
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    sync(gl);
    times.push(performance.now() - start);
  }
  canvas.remove();
  return median(times.slice(5));
}

const pixel = new Uint8Array(4);
function sync(gl: WebGLRenderingContext): void {
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}
