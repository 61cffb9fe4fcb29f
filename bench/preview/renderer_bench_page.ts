// The benchmark's page: the preview renderer at 1080p with N edge-blended
// surfaces, timed per frame with the GL work finished, beside one plain quad
// drawn on the same context.
import type { ActiveVisualClip } from "../../ui/project/active_clips";
import type { EdgeBlend, VisualClip } from "../../ui/project/model";
import { rect_to_quad } from "../../ui/project/geometry";
import { create_preview_renderer, type PreviewLayer } from "../../ui/preview/preview_renderer";
import type { ProjectionTarget } from "../../ui/preview/projection_target";
import { profile_context } from "./pass_profile";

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
  return (await run_renderer(count, frames, false)).ms;
}

/** The renderer's frame split by pass, each run of a pass finished on its own (in all slower than a plain frame). */
export async function renderer_pass_ms(count: number, frames: number): Promise<Record<string, number>> {
  return (await run_renderer(count, frames, true)).passes ?? {};
}

async function run_renderer(count: number, frames: number, profiled: boolean): Promise<{ ms: number; passes?: Record<string, number> }> {
  const image = await gradient_image();
  const clip = { id: "image", type: "image", name: "image" } as VisualClip;
  const active = { clip, clipTime: 0, opacity: 1, transform: rect_to_quad({ x: 0, y: 0, width: ASPECT, height: 1 }) } as ActiveVisualClip;
  const layers: PreviewLayer[] = [{ activeVisualClip: active, source: image }];
  const canvas = mount_canvas();
  const profile = profiled ? profile_context(canvas) : null;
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
        profile?.endFrame();
        times.push(status.renderMs);
        if (times.length === 5) profile?.reset();
        if (times.length < frames + 5) return;
        handle?.destroy();
        canvas.remove();
        resolve();
      },
    });
  });
  return { ms: median(times.slice(5)), passes: profile?.perFrame(times.length - 5) };
}

/** Median milliseconds of one untextured quad over the whole 1080p canvas, finished. */
export function plain_quad_ms(frames: number): number {
  const { gl, canvas, program } = floor_context("precision mediump float; void main() { gl_FragColor = vec4(0.8, 0.4, 0.2, 1.0); }");
  gl.useProgram(program);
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

/**
 * Median milliseconds of the least a surface frame does: the picture drawn
 * as a textured quad into a 1080p framebuffer, then that framebuffer drawn
 * as a textured quad onto the canvas, both blended as the renderer blends.
 */
export async function two_pass_ms(frames: number): Promise<number> {
  const image = await gradient_image();
  const { gl, canvas, program } = floor_context(
    "precision mediump float; uniform sampler2D t; varying vec2 uv; void main() { gl_FragColor = texture2D(t, uv); }",
  );
  gl.useProgram(program);
  const texture = (source: TexImageSource | null) => {
    const made = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, made);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR], [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) gl.texParameteri(gl.TEXTURE_2D, name!, value!);
    if (source) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
    else gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, WIDTH, HEIGHT, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    return made;
  };
  const picture = texture(image);
  const target = texture(null);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target, 0);
  gl.enable(gl.BLEND);
  gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  const times: number[] = [];
  for (let i = 0; i < frames + 5; i += 1) {
    const start = performance.now();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.bindTexture(gl.TEXTURE_2D, picture);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.bindTexture(gl.TEXTURE_2D, target);
    gl.drawArrays(gl.TRIANGLES, 0, 6);
    sync(gl);
    times.push(performance.now() - start);
  }
  canvas.remove();
  return median(times.slice(5));
}

// A canvas with the context the renderer bench draws on, and a whole-canvas
// quad (attribute p; varying uv) for the given fragment shader.
function floor_context(fragment: string) {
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
  gl.attachShader(program, shader(gl.VERTEX_SHADER, "attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }"));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fragment));
  gl.bindAttribLocation(program, 0, "p");
  gl.linkProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.viewport(0, 0, WIDTH, HEIGHT);
  return { gl, canvas, program };
}

const pixel = new Uint8Array(4);
function sync(gl: WebGLRenderingContext): void {
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}
