// A test page for the preview renderer in a real browser: it draws prepared
// scenes into canvases and reads their pixels back (top row first).
import type { ActiveVisualClip } from "../../project/active_clips";
import type { EdgeBlend, Quad, VisualClip } from "../../project/model";
import { rect_to_quad, type ViewTransform } from "../../project/geometry";
import { create_preview_renderer, type PreviewLayer, type PreviewRendererHandle, type PreviewRendererOptions } from "../../preview/preview_renderer";
import type { PreviewStatus } from "../../preview/preview_statistics";
import { projection_target } from "../../preview/projection_target";

export interface BlendCase {
  clipOpacity: number;
  surface: { sourceUv: Quad; outputTransform: Quad; blend: EdgeBlend };
  output: { transform: Quad; blend: EdgeBlend };
}

interface Scene {
  width: number;
  height: number;
  layers: PreviewLayer[];
  options?: Partial<PreviewRendererOptions>;
  /** Makes the canvas's context first, so the renderer gets this one (a context without depth buffer, say). */
  context?: WebGLContextAttributes;
}

export function solid_canvas(rgba: [number, number, number, number], width = 2, height = 2): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d")!;
  const image = context.createImageData(width, height);
  for (let i = 0; i < width * height; i += 1) image.data.set(rgba, i * 4);
  context.putImageData(image, 0, 0);
  return canvas;
}

export function layer(id: string, transform: Quad, source: PreviewLayer["source"], opacity = 1, type: VisualClip["type"] = "image"): PreviewLayer {
  const clip = { id, type, name: id } as VisualClip;
  const active = { clip, layer: {} as ActiveVisualClip["layer"], clipTime: 0, opacity, transform, parents: [] } as ActiveVisualClip;
  return { activeVisualClip: active, source };
}

/** A renderer on a new canvas of the given CSS size; `frames` resolves with each finished frame's pixels. */
export function mount(scene: Scene) {
  const canvas = document.createElement("canvas");
  Object.assign(canvas.style, { width: `${scene.width}px`, height: `${scene.height}px`, display: "block" });
  document.body.append(canvas);
  if (scene.context) canvas.getContext("webgl", scene.context);
  const waiting: ((pixels: number[]) => void)[] = [];
  const statuses: PreviewStatus[] = [];
  const read_pixels = () => {
    const gl = canvas.getContext("webgl")!;
    const { width, height } = canvas;
    const bottomUp = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
    const rows: number[] = [];
    for (let y = height - 1; y >= 0; y -= 1) rows.push(...bottomUp.subarray(y * width * 4, (y + 1) * width * 4));
    return rows;
  };
  const view: ViewTransform = { x: 0, y: 0, scale: scene.height };
  const handle = create_preview_renderer(canvas, {
    layers: () => scene.layers,
    isPlaying: () => false,
    sequence: () => ({ id: "seq", width: scene.width, height: scene.height }),
    view: () => view,
    onStatus: (status) => statuses.push(status),
    frameRenderedCallback: () => () => {
      const pixels = read_pixels();
      for (const resolve of waiting.splice(0)) resolve(pixels);
    },
    ...scene.options,
  });
  return {
    canvas,
    handle: handle as PreviewRendererHandle,
    statuses,
    read_pixels,
    /** The pixels of the next finished frame. */
    next_frame(): Promise<number[]> {
      return new Promise((resolve) => {
        waiting.push(resolve);
        handle?.triggerDraw();
      });
    },
    unmount() {
      handle?.destroy();
      canvas.remove();
    },
  };
}

/** One case of the shared edge-blend table: white through the case's surface onto an opaque target. */
export async function render_blend_case(c: BlendCase, width: number, height: number, context?: WebGLContextAttributes): Promise<number[]> {
  const aspect = width / height;
  const sequence = { id: "seq", name: "seq", width, height } as Parameters<typeof projection_target>[1];
  const surface = { id: "surface", name: "surface", enabled: true, sourceSequenceId: "seq", ...c.surface };
  const mounted = mount({
    width,
    height,
    context,
    layers: [layer("white", rect_to_quad({ x: 0, y: 0, width: aspect, height: 1 }), solid_canvas([255, 255, 255, 255]), c.clipOpacity)],
    options: {
      isOpaqueBackground: () => true,
      targets: () => [projection_target(surface, sequence)],
      outputBlend: () => c.output.blend,
      blendBounds: () => ({ x: 0, y: 0, width: aspect, height: 1 }),
    },
  });
  const pixels = await mounted.next_frame();
  mounted.unmount();
  return pixels;
}

/**
 * White through an unblended surface that fills the output, under the
 * output's blend; `depthBuffer` false gives the renderer a context without
 * one, where it draws the overlay whole.
 */
export function render_overlay_case(blend: EdgeBlend, width: number, height: number, depthBuffer = true): Promise<number[]> {
  const full = rect_to_quad({ x: 0, y: 0, width: width / height, height: 1 });
  const off = { ...blend, enabled: false };
  const context = depthBuffer ? undefined : { alpha: false, depth: false, preserveDrawingBuffer: true };
  return render_blend_case({ clipOpacity: 1, surface: { sourceUv: rect_to_quad({ x: 0, y: 0, width: 1, height: 1 }), outputTransform: full, blend: off }, output: { transform: full, blend } }, width, height, context);
}

export { rect_to_quad };
