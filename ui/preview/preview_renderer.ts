// The script-side renderer: draws the composition into a canvas with WebGL 1
// on the page's animation frames. Clips are bilinear 24 x 24 meshes; with
// projection targets the sequence is first drawn into a framebuffer, which is
// then mapped onto each surface with its feathered edges, particles above all
// surfaces, and the output's edge blend as a black overlay over everything.
//
// Only where a feather can reach does a draw compute it: clips and the parts
// of surfaces beyond every feather use a program without the blend maths,
// the rest a program of just the edges that reach them, and the overlay is
// drawn only over the bands along its edges; each pixel gets the colour it
// would get from the four-edge programs everywhere.
//
// Colours are straight alpha; alpha is blended with its own factors (ONE,
// ONE_MINUS_SRC_ALPHA), so a transparent target ends up holding premultiplied
// colour, which is what the page compositor and the surface pass expect.
import type { ActiveVisualClip } from "../project/active_clips";
import type { EdgeBlend, ParticleClip, RenderQuality } from "../project/model";
import { drawn_particles } from "../engine/particle_model";
import { quad_bounds, QUAD_CORNERS, sequence_base_quad, type Quad, type Rect, type SizedSequence, type ViewTransform } from "../project/geometry";
import {
  as_video,
  layer_source_kind,
  layer_texture_key,
  media_layer_ready,
  source_size,
  track_video_frames,
  upload_decision,
  video_at_end,
  video_frame_bucket,
  type LayerSource,
  type LayerTexture,
  type VideoFrameTracker,
} from "./layer_textures";
import { log_preview_diagnostic } from "./preview_diagnostics";
import {
  build_layer_mesh,
  build_output_blend_overlay,
  build_region_quads,
  build_particle_quads,
  build_surface_mesh,
  output_blend_uniforms,
  parse_particle_colour,
  PARTICLE_VERTEX_FLOATS,
  SURFACE_VERTEX_FLOATS,
  type TargetSize,
} from "./preview_meshes";
import {
  OUTPUT_BLEND_ATTRIBUTES,
  ALL_BLEND_EDGES,
  output_blend_fragment_shader,
  OUTPUT_BLEND_VERTEX_SHADER,
  PARTICLE_ATTRIBUTES,
  PARTICLE_FRAGMENT_SHADER,
  PARTICLE_RENDER_MODES,
  PARTICLE_VERTEX_SHADER,
  PLAIN_FRAGMENT_SHADER,
  PLAIN_VERTEX_SHADER,
  PREVIEW_ATTRIBUTES,
  preview_fragment_shader,
  PREVIEW_VERTEX_SHADER,
  REGION_MASK_FRAGMENT_SHADER,
} from "./preview_shaders";
import { band_regions, output_blend_depths, split_surface_mesh, type BandRegion } from "./blend_reach";
import { create_frame_statistics, frame_is_due, type PreviewStatus } from "./preview_statistics";
import type { ProjectionTarget } from "./projection_target";
import { quality_render_size, sequence_render_scale } from "./render_quality";

export interface PreviewLayer {
  activeVisualClip: ActiveVisualClip;
  source: LayerSource | null;
}

/** Every input but the canvas and onStatus is read anew in each frame. */
export interface PreviewRendererOptions {
  layers: () => readonly PreviewLayer[];
  isPlaying: () => boolean;
  onStatus?: (status: PreviewStatus) => void;
  isOpaqueBackground?: () => boolean;
  targets?: () => readonly ProjectionTarget[] | null | undefined;
  quality?: () => RenderQuality;
  sourceBounds?: () => Rect | null | undefined;
  textureBounds?: () => Rect | null | undefined;
  blendBounds?: () => Rect | null | undefined;
  outputBlend?: () => EdgeBlend | null | undefined;
  sequence: () => SizedSequence & { id?: string };
  view: () => ViewTransform;
  isSeeking?: () => boolean;
  maxRenderFps?: () => number | undefined;
  /** Gives a function to receive each finished (not pending) frame, or none. */
  frameRenderedCallback?: () => ((canvas: HTMLCanvasElement) => void) | null | undefined;
  isBake?: () => boolean;
  bakeFrameReady?: () => boolean;
}

export interface PreviewRendererHandle {
  /** Requests a frame now; call it whenever an input changes. */
  triggerDraw(): void;
  destroy(): void;
}

const LAYER_MESH_CACHE = 128;
const SURFACE_MESH_CACHE = 64;
const IDLE_FRAME_MS = 100;
/**
 * While nothing plays, a frame is drawn only when asked (an input or a
 * medium changed) or the canvas was resized, then a few more on the idle
 * cadence for a medium whose new frame is not uploadable at its event yet;
 * after that an unchanged picture is not drawn again. A medium still
 * loading or seeking gets a second of them: its own events (loaded data, a
 * seek's end) ask for the frame that shows it, however long it takes, and a
 * seek that never ends costs nothing meanwhile.
 */
const IDLE_SETTLE_FRAMES = 3;
const PENDING_SETTLE_FRAMES = 10;
const PLAYBACK_ISSUE_S = 0.3;
const PLACEHOLDER_RGBA = new Uint8Array([80, 80, 80, 150]);
// Components and byte offsets of the interleaved surface-vertex attributes.
const SURFACE_ATTRIBUTE_LAYOUT: readonly [number, number][] = [[2, 0], [2, 8], [2, 16], [1, 24], [4, 28], [4, 44], [4, 60], [4, 76], [4, 92], [4, 108]];

// Destroyed renderers lose their canvas's context one task later, unless a
// new renderer takes the canvas first.
const pendingContextLoss = new WeakMap<HTMLCanvasElement, ReturnType<typeof setTimeout>>();

interface ProgramInfo {
  program: WebGLProgram;
  uniforms: Record<string, WebGLUniformLocation | null>;
}

interface GlResources {
  preview: ProgramInfo;
  plain: ProgramInfo;
  particle: ProgramInfo;
  outputBlend: ProgramInfo;
  regionMask: ProgramInfo;
  /** Blend programs that compute fewer than all four edges, made when first needed, by edge bits. */
  previewByEdges: Map<number, ProgramInfo | null>;
  outputBlendByEdges: Map<number, ProgramInfo | null>;
  placeholder: WebGLTexture;
  particleBuffer: WebGLBuffer;
  overlayPositions: WebGLBuffer;
  overlayWorldPoints: WebGLBuffer;
  regionPositions: WebGLBuffer;
}

interface CachedMesh {
  buffers: WebGLBuffer[];
  /** Vertices in each buffer. */
  counts: number[];
  /** Surface meshes: the edges each buffer's cells need (0: none). */
  edges?: number[];
  usedAt: number;
}

interface SequenceFramebuffer {
  framebuffer: WebGLFramebuffer;
  texture: WebGLTexture;
  width: number;
  height: number;
  hasDrawnFrame: boolean;
  usedAt: number;
}

function compile(gl: WebGLRenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (gl.getShaderParameter(shader, gl.COMPILE_STATUS)) return shader;
  const stage = type === gl.VERTEX_SHADER ? "vertex" : "fragment";
  console.warn(`Preview ${stage} shader compile failed: ${gl.getShaderInfoLog(shader) || "no info log"}`);
  gl.deleteShader(shader);
  return null;
}

function link(gl: WebGLRenderingContext, vertex: string, fragment: string, attributes: readonly string[], linkFailure: string, uniforms: readonly string[]): ProgramInfo | null {
  const vs = compile(gl, gl.VERTEX_SHADER, vertex);
  const fs = compile(gl, gl.FRAGMENT_SHADER, fragment);
  const program = vs && fs ? gl.createProgram() : null;
  if (program && vs && fs) {
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    attributes.forEach((name, location) => gl.bindAttribLocation(program, location, name));
    gl.linkProgram(program);
  }
  if (vs) gl.deleteShader(vs);
  if (fs) gl.deleteShader(fs);
  if (!program) return null;
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    console.warn(`${linkFailure}${gl.getProgramInfoLog(program) || "no info log"}`);
    gl.deleteProgram(program);
    return null;
  }
  return { program, uniforms: Object.fromEntries(uniforms.map((name) => [name, gl.getUniformLocation(program, name)])) };
}

function delete_resources(gl: WebGLRenderingContext, made: Partial<GlResources>): void {
  for (const info of [made.preview, made.plain, made.particle, made.outputBlend, made.regionMask]) if (info) gl.deleteProgram(info.program);
  for (const programs of [made.previewByEdges, made.outputBlendByEdges]) for (const info of programs?.values() ?? []) if (info) gl.deleteProgram(info.program);
  if (made.placeholder) gl.deleteTexture(made.placeholder);
  for (const buffer of [made.particleBuffer, made.overlayPositions, made.overlayWorldPoints, made.regionPositions]) if (buffer) gl.deleteBuffer(buffer);
}

const link_preview = (gl: WebGLRenderingContext, edges: number) =>
  link(gl, PREVIEW_VERTEX_SHADER, preview_fragment_shader(edges), PREVIEW_ATTRIBUTES, "Preview shader program link failed: ", ["u_texture", "u_opacity", "u_premultipliedSource"]);

const link_output_blend = (gl: WebGLRenderingContext, edges: number) =>
  link(gl, OUTPUT_BLEND_VERTEX_SHADER, output_blend_fragment_shader(edges), OUTPUT_BLEND_ATTRIBUTES, "Preview output blend shader program link failed: ", [
    "u_outputBlendQuad",
    "u_outputBlendEdgeSettings",
    "u_outputBlendEdgeGammas",
    "u_outputBlendGamma",
    "u_depth",
  ]);

// The program that computes just these edges; the four-edge one where that
// one cannot be made (same pictures, more work).
function blend_program(gl: WebGLRenderingContext, cache: Map<number, ProgramInfo | null>, all: ProgramInfo, edges: number, make: typeof link_preview): ProgramInfo {
  if (edges === ALL_BLEND_EDGES) return all;
  if (!cache.has(edges)) cache.set(edges, make(gl, edges));
  return cache.get(edges) ?? all;
}

function create_gl_resources(gl: WebGLRenderingContext): GlResources | null {
  const made: Partial<GlResources> = { previewByEdges: new Map(), outputBlendByEdges: new Map() };
  const fail = (text: string) => {
    console.warn(`Preview renderer could not start: ${text}`);
    delete_resources(gl, made);
    return null;
  };
  made.preview = link_preview(gl, ALL_BLEND_EDGES) ?? undefined;
  if (!made.preview) return fail("preview shader program failed.");
  made.plain = link(gl, PLAIN_VERTEX_SHADER, PLAIN_FRAGMENT_SHADER, PREVIEW_ATTRIBUTES, "Preview shader program link failed: ", ["u_texture", "u_opacity", "u_premultipliedSource"]) ?? undefined;
  if (!made.plain) return fail("preview shader program failed.");
  made.particle = link(gl, PARTICLE_VERTEX_SHADER, PARTICLE_FRAGMENT_SHADER, PARTICLE_ATTRIBUTES, "Preview particle shader program link failed: ", ["u_renderMode", "u_startColor", "u_endColor", "u_opacity"]) ?? undefined;
  if (!made.particle) return fail("particle shader program failed.");
  made.outputBlend = link_output_blend(gl, ALL_BLEND_EDGES) ?? undefined;
  if (!made.outputBlend) return fail("output blend shader program failed.");
  made.regionMask = link(gl, OUTPUT_BLEND_VERTEX_SHADER, REGION_MASK_FRAGMENT_SHADER, OUTPUT_BLEND_ATTRIBUTES, "Preview output blend shader program link failed: ", ["u_depth"]) ?? undefined;
  if (!made.regionMask) return fail("output blend shader program failed.");
  made.particleBuffer = gl.createBuffer() ?? undefined;
  if (!made.particleBuffer) return fail("particle position buffer could not be created.");
  made.overlayPositions = gl.createBuffer() ?? undefined;
  made.overlayWorldPoints = gl.createBuffer() ?? undefined;
  made.regionPositions = gl.createBuffer() ?? undefined;
  if (!made.overlayPositions || !made.overlayWorldPoints || !made.regionPositions) return fail("output blend buffers could not be created.");
  const placeholder = gl.createTexture();
  if (!placeholder) return fail("preview shader program failed.");
  made.placeholder = placeholder;
  gl.bindTexture(gl.TEXTURE_2D, placeholder);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, PLACEHOLDER_RGBA);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  // Uploads keep straight alpha and image row 0 at the top of the texture.
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.enable(gl.BLEND);
  set_straight_blend(gl);
  // A clip draw leaves the projection attributes disabled: never edge-blended.
  gl.vertexAttrib1f(3, -1);
  return made as GlResources;
}

function set_straight_blend(gl: WebGLRenderingContext, additive = false): void {
  gl.blendFuncSeparate(gl.SRC_ALPHA, additive ? gl.ONE : gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
}

function create_linear_texture(gl: WebGLRenderingContext): WebGLTexture | null {
  const texture = gl.createTexture();
  if (!texture) return null;
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return texture;
}

// Arrays 0..count-1 enabled, the others up to the preview program's count off.
function use_attribute_arrays(gl: WebGLRenderingContext, count: number): void {
  for (let i = 0; i < PREVIEW_ATTRIBUTES.length; i += 1) {
    if (i < count) gl.enableVertexAttribArray(i);
    else gl.disableVertexAttribArray(i);
  }
  if (count <= 3) gl.vertexAttrib1f(3, -1);
}

const quad_key = (quad: Quad) => QUAD_CORNERS.map((corner) => `${quad[corner].x},${quad[corner].y}`).join(";");
const rect_key = (rect: Rect | null | undefined) => (rect ? `${rect.x},${rect.y},${rect.width},${rect.height}` : "-");
const view_key = (view: ViewTransform, size: TargetSize) => `${view.x},${view.y},${view.scale}|${size.width}x${size.height}`;

function blend_key(blend: EdgeBlend): string {
  if (!blend.enabled) return "off";
  const edge = (name: "left" | "right" | "top" | "bottom") => {
    const e = blend[name];
    return `${e.enabled ? 1 : 0},${e.gamma},${e.position},${e.topLength},${e.bottomLength}`;
  };
  return `${blend.gamma}:${edge("left")}:${edge("right")}:${edge("top")}:${edge("bottom")}`;
}

interface FrameCounts {
  mediaLayers: number;
  drawnMedia: number;
  videoLayers: number;
  uploadedVideos: number;
  uploadFailed: boolean;
}

export function create_preview_renderer(canvas: HTMLCanvasElement, options: PreviewRendererOptions): PreviewRendererHandle | null {
  const pendingLoss = pendingContextLoss.get(canvas);
  if (pendingLoss !== undefined) {
    clearTimeout(pendingLoss);
    pendingContextLoss.delete(canvas);
  }
  const read = {
    opaque: () => options.isOpaqueBackground?.() ?? false,
    seeking: () => options.isSeeking?.() ?? false,
    quality: () => options.quality?.() ?? "full",
    bake: () => options.isBake?.() ?? false,
  };
  const gl = canvas.getContext("webgl", {
    alpha: !read.opaque(),
    preserveDrawingBuffer: typeof options.frameRenderedCallback?.() === "function",
  }) as WebGLRenderingContext | null;
  if (!gl) {
    console.warn("Preview renderer could not start: WebGL is unavailable.");
    return null;
  }
  let resources = create_gl_resources(gl);
  if (!resources) return null;
  // The output overlay's band regions are marked in the depth buffer, where there is one.
  const hasDepthBuffer = gl.getContextAttributes()?.depth === true;

  let destroyed = false;
  let contextLost = false;
  let frameRequest: number | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  let frameNumber = 0;
  let settleFrames = IDLE_SETTLE_FRAMES;
  let pendingFrames = PENDING_SETTLE_FRAMES;
  let lastPending = false;
  let drawnSize = "";
  const unsettle = () => {
    settleFrames = IDLE_SETTLE_FRAMES;
    pendingFrames = PENDING_SETTLE_FRAMES;
  };
  const stats = create_frame_statistics();
  const textures = new Map<string, LayerTexture>();
  const lastTextureOfClip = new Map<string, string>();
  const layerMeshes = new Map<string, CachedMesh>();
  const surfaceMeshes = new Map<string, CachedMesh>();
  const framebuffers = new Map<string, SequenceFramebuffer>();
  const trackers = new Map<HTMLVideoElement, VideoFrameTracker | null>();
  const issueSince = new Map<string, number>();
  const warnedErrors = new Map<string, string>();
  const diagnosed = new Set<string>();
  let lastDecision = "";
  let lastDelivery = "";
  let readbackFramebuffer: WebGLFramebuffer | null = null;

  const diagnose_once = (key: string, message: string, details: Record<string, unknown>) => {
    if (!read.bake() || diagnosed.has(key)) return;
    diagnosed.add(key);
    log_preview_diagnostic(message, details);
  };

  const forget_gl_objects = () => {
    textures.clear();
    lastTextureOfClip.clear();
    layerMeshes.clear();
    surfaceMeshes.clear();
    framebuffers.clear();
    readbackFramebuffer = null;
  };

  const free_gl_objects = () => {
    if (!gl.isContextLost()) {
      for (const entry of textures.values()) gl.deleteTexture(entry.texture);
      for (const mesh of [...layerMeshes.values(), ...surfaceMeshes.values()]) for (const buffer of mesh.buffers) gl.deleteBuffer(buffer);
      for (const fb of framebuffers.values()) {
        gl.deleteFramebuffer(fb.framebuffer);
        gl.deleteTexture(fb.texture);
      }
      if (resources) delete_resources(gl, resources);
      if (readbackFramebuffer) gl.deleteFramebuffer(readbackFramebuffer);
    }
    forget_gl_objects();
    resources = null;
  };

  const request_frame = () => {
    if (destroyed || contextLost || frameRequest !== null) return;
    frameRequest = requestAnimationFrame(frame);
  };

  const request_idle_frame = () => {
    if (destroyed || contextLost || idleTimer !== null) return;
    idleTimer = setTimeout(() => {
      idleTimer = null;
      request_frame();
    }, IDLE_FRAME_MS);
  };

  const cancel_scheduled = () => {
    if (frameRequest !== null) cancelAnimationFrame(frameRequest);
    frameRequest = null;
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = null;
  };

  const on_context_lost = (event: Event) => {
    // Without preventDefault the browser would never restore the context.
    event.preventDefault();
    contextLost = true;
    cancel_scheduled();
    forget_gl_objects();
    resources = null;
  };

  const on_context_restored = () => {
    if (destroyed) return;
    contextLost = false;
    resources = create_gl_resources(gl);
    unsettle();
    if (resources) request_frame();
  };

  canvas.addEventListener("webglcontextlost", on_context_lost);
  canvas.addEventListener("webglcontextrestored", on_context_restored);

  const tracker_of = (video: HTMLVideoElement): VideoFrameTracker | null => {
    if (!trackers.has(video)) trackers.set(video, track_video_frames(video));
    return trackers.get(video) ?? null;
  };

  // `build` gives each buffer's data (a vertex is `floatsPerVertex` floats of
  // each) and, for a surface, the edges each one needs.
  const cached_mesh = (cache: Map<string, CachedMesh>, key: string, build: () => { data: Float32Array[]; edges?: number[] }, floatsPerVertex: number): CachedMesh | null => {
    const found = cache.get(key);
    if (found) {
      found.usedAt = frameNumber;
      return found;
    }
    const buffers: WebGLBuffer[] = [];
    const counts: number[] = [];
    const built = build();
    for (const data of built.data) {
      const buffer = gl.createBuffer();
      if (!buffer) {
        for (const made of buffers) gl.deleteBuffer(made);
        return null;
      }
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
      buffers.push(buffer);
      counts.push(data.length / floatsPerVertex);
    }
    const mesh = { buffers, counts, edges: built.edges, usedAt: frameNumber };
    cache.set(key, mesh);
    return mesh;
  };

  const prune_meshes = (cache: Map<string, CachedMesh>, limit: number) => {
    if (cache.size <= limit) return;
    const old = [...cache.entries()].filter(([, mesh]) => mesh.usedAt !== frameNumber).sort((a, b) => a[1].usedAt - b[1].usedAt);
    for (const [key, mesh] of old.slice(0, cache.size - limit)) {
      for (const buffer of mesh.buffers) gl.deleteBuffer(buffer);
      cache.delete(key);
    }
  };

  const sequence_framebuffer = (id: string, width: number, height: number): SequenceFramebuffer | null => {
    const existing = framebuffers.get(id);
    if (existing && existing.width === width && existing.height === height) {
      existing.usedAt = frameNumber;
      return existing;
    }
    if (existing) {
      gl.deleteFramebuffer(existing.framebuffer);
      gl.deleteTexture(existing.texture);
      framebuffers.delete(id);
    }
    const texture = create_linear_texture(gl);
    const framebuffer = gl.createFramebuffer();
    if (!texture || !framebuffer) return null;
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    const made = { framebuffer, texture, width, height, hasDrawnFrame: false, usedAt: frameNumber };
    framebuffers.set(id, made);
    return made;
  };

  // Whether the texture's middle row came out with no alpha at all. A busy
  // WebKit now and then uploads a ready, paused video as a fully transparent
  // picture; in a bake of an opaque video that would be a black frame.
  const uploaded_row_transparent = (texture: WebGLTexture, width: number, height: number): boolean => {
    readbackFramebuffer ??= gl.createFramebuffer();
    if (!readbackFramebuffer) return false;
    const bound = gl.getParameter(gl.FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
    gl.bindFramebuffer(gl.FRAMEBUFFER, readbackFramebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    let transparent = false;
    if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE) {
      const row = new Uint8Array(width * 4);
      gl.readPixels(0, Math.floor(height / 2), width, 1, gl.RGBA, gl.UNSIGNED_BYTE, row);
      transparent = row.every((value, index) => index % 4 !== 3 || value === 0);
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, bound);
    return transparent;
  };

  // Uploads the layer's source when it has something new; answers whether the upload worked.
  const upload = (entry: LayerTexture, clipId: string, source: LayerSource, opaqueMedia: boolean): boolean => {
    const video = as_video(source);
    const bake = read.bake();
    const { width, height } = source_size(source);
    const key = layer_texture_key(clipId, source);
    gl.bindTexture(gl.TEXTURE_2D, entry.texture);
    // Earlier errors must not count against this upload. Bounded: a lost
    // context may keep answering an error.
    for (let i = 0; i < 16 && gl.getError() !== gl.NO_ERROR; i += 1);
    try {
      let error: number = gl.NO_ERROR;
      const sub = !video && entry.hasFrame && entry.lastUploadedWidth === width && entry.lastUploadedHeight === height;
      if (sub) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, source);
        error = gl.getError();
      }
      if (!sub || error !== gl.NO_ERROR) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
        error = gl.getError();
      }
      if (error !== gl.NO_ERROR) {
        entry.hasFrame = false;
        entry.lastUploadedWidth = 0;
        entry.lastUploadedHeight = 0;
        if (warnedErrors.get(key) !== `gl:${error}`) {
          warnedErrors.set(key, `gl:${error}`);
          const details = { source: key, error, readyState: video?.readyState, width, height };
          console.warn("Preview texture upload failed.", details);
          if (bake) log_preview_diagnostic("texture upload failed", details);
        }
        return false;
      }
      if (bake && video && opaqueMedia && uploaded_row_transparent(entry.texture, width, height)) {
        entry.hasFrame = false;
        diagnose_once(`transparent:${key}:${video.currentTime}`, "texture upload came out transparent", { source: key, time: video.currentTime, width, height });
        return false;
      }
    } catch (error) {
      const text = String(error);
      if (warnedErrors.get(key) !== `throw:${text}`) {
        warnedErrors.set(key, `throw:${text}`);
        console.warn("Preview texture upload threw.", { source: key, error });
        if (bake) log_preview_diagnostic("texture upload threw", { source: key, error: text });
      }
      return false;
    }
    warnedErrors.delete(key);
    const time = video ? video.currentTime : 0;
    entry.hasFrame = true;
    entry.lastError = null;
    entry.lastUploadedWidth = width;
    entry.lastUploadedHeight = height;
    entry.lastUploadedTime = time;
    entry.lastUploadedPresentedFrames = video ? (tracker_of(video)?.presentedFrames ?? -1) : -1;
    entry.lastUploadedVideoFrameBucket = video ? video_frame_bucket(time) : -1;
    lastTextureOfClip.set(clipId, key);
    if (bake) log_preview_diagnostic("texture uploaded", { source: key, time, width, height });
    return true;
  };

  // The texture a media layer draws with this frame, or none.
  const layer_texture = (layer: PreviewLayer, playing: boolean, counts: FrameCounts): WebGLTexture | null => {
    const clipId = layer.activeVisualClip.clip.id;
    const bake = read.bake();
    const source = layer.source;
    const fallback = () => {
      if (bake) return null;
      const last = textures.get(lastTextureOfClip.get(clipId) ?? "");
      if (last?.hasFrame) {
        last.usedAt = frameNumber;
        return last.texture;
      }
      return resources?.placeholder ?? null;
    };
    if (!source) {
      diagnose_once(`missing:${clipId}`, "layer source missing", { clipId });
      return fallback();
    }
    const key = layer_texture_key(clipId, source);
    let entry = textures.get(key);
    if (!entry) {
      const texture = create_linear_texture(gl);
      if (!texture) return fallback();
      entry = {
        texture,
        hasFrame: false,
        lastError: null,
        lastUploadedWidth: 0,
        lastUploadedHeight: 0,
        lastUploadedTime: 0,
        lastUploadedPresentedFrames: -1,
        lastUploadedVideoFrameBucket: -1,
        usedAt: frameNumber,
      };
      textures.set(key, entry);
    }
    entry.usedAt = frameNumber;
    const video = as_video(source);
    const decision = upload_decision(source, entry, {
      bake,
      playing,
      presentedFrames: video ? (tracker_of(video)?.presentedFrames ?? null) : null,
    });
    let fresh = false;
    if (decision.upload) {
      const item = layer.activeVisualClip.mediaItem;
      fresh = upload(entry, clipId, source, item?.type === "video" && item.hasAlpha === false);
      if (!fresh) counts.uploadFailed = true;
      else if (video) counts.uploadedVideos += 1;
    } else {
      diagnose_once(`skip:${key}:${decision.reason}`, "texture upload skipped", {
        source: key,
        reason: decision.reason,
        readyState: video?.readyState,
        currentTime: video?.currentTime,
      });
    }
    if (bake) return fresh || (entry.hasFrame && layer_source_kind(source) !== "video") ? entry.texture : null;
    return entry.hasFrame ? entry.texture : fallback();
  };

  const draw_layer_mesh = (quad: Quad, texture: WebGLTexture, opacity: number, view: ViewTransform, size: TargetSize) => {
    if (!resources) return;
    const mesh = cached_mesh(layerMeshes, `${quad_key(quad)}|${view_key(view, size)}`, () => {
      const built = build_layer_mesh(quad, view, size);
      return { data: [built.positions, built.texCoords, built.worldPoints] };
    }, 2);
    if (!mesh) return;
    // A clip is never edge-blended.
    const { plain } = resources;
    gl.useProgram(plain.program);
    use_attribute_arrays(gl, 3);
    mesh.buffers.forEach((buffer, location) => {
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.vertexAttribPointer(location, 2, gl.FLOAT, false, 0, 0);
    });
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.uniform1i(plain.uniforms.u_texture!, 0);
    gl.uniform1f(plain.uniforms.u_opacity!, opacity);
    gl.uniform1f(plain.uniforms.u_premultipliedSource!, 0);
    set_straight_blend(gl);
    gl.drawArrays(gl.TRIANGLES, 0, mesh.counts[0]!);
  };

  const draw_particles = (layer: PreviewLayer, target: ProjectionTarget | null, view: ViewTransform, size: TargetSize) => {
    if (!resources) return;
    const active = layer.activeVisualClip;
    const clip = active.clip as ParticleClip;
    const data = build_particle_quads(drawn_particles(clip, active.clipTime), active, target, view, size);
    if (data.length === 0) return;
    const { particle, particleBuffer } = resources;
    gl.useProgram(particle.program);
    use_attribute_arrays(gl, 4);
    gl.bindBuffer(gl.ARRAY_BUFFER, particleBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
    const stride = PARTICLE_VERTEX_FLOATS * 4;
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, stride, 0);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, stride, 8);
    gl.vertexAttribPointer(2, 1, gl.FLOAT, false, stride, 16);
    gl.vertexAttribPointer(3, 1, gl.FLOAT, false, stride, 20);
    gl.uniform1f(particle.uniforms.u_renderMode!, PARTICLE_RENDER_MODES[clip.renderMode] ?? 1);
    gl.uniform4fv(particle.uniforms.u_startColor!, parse_particle_colour(clip.color?.start ?? ""));
    gl.uniform4fv(particle.uniforms.u_endColor!, parse_particle_colour(clip.color?.end ?? ""));
    gl.uniform1f(particle.uniforms.u_opacity!, active.opacity);
    set_straight_blend(gl, clip.blendMode === "add");
    gl.drawArrays(gl.TRIANGLES, 0, data.length / PARTICLE_VERTEX_FLOATS);
    use_attribute_arrays(gl, 3);
  };

  const draw_media_layer = (layer: PreviewLayer, playing: boolean, view: ViewTransform, size: TargetSize, counts: FrameCounts) => {
    const video = as_video(layer.source);
    if (video && video_at_end(video)) return;
    counts.mediaLayers += 1;
    if (video) counts.videoLayers += 1;
    const texture = layer_texture(layer, playing, counts);
    if (!texture) return;
    counts.drawnMedia += 1;
    draw_layer_mesh(layer.activeVisualClip.transform, texture, layer.activeVisualClip.opacity, view, size);
  };

  // One cached mesh per surface, so moving one surface rebuilds only its own.
  // Each is split by the edges whose feather reaches each triangle: those
  // beyond every feather are drawn without the blend maths, the others by a
  // program of just the edges that reach them. A surface's parts all go
  // before the next surface, so overlapping surfaces still blend in order.
  const draw_surfaces = (targets: readonly ProjectionTarget[], fbTexture: WebGLTexture, textureRect: Rect, view: ViewTransform, size: TargetSize) => {
    if (!resources) return;
    // Two pixels of the drawing buffer in canvas units: a pixel shaded at
    // its centre, outside a plain triangle, still lies beyond the feathers.
    const margin = (2 * Math.max(size.width / Math.max(1, canvas.width), size.height / Math.max(1, canvas.height))) / Math.max(1e-9, Math.abs(view.scale));
    const shared = `${rect_key(textureRect)}#${view_key(view, size)}#${margin}`;
    const meshes: CachedMesh[] = [];
    for (const target of targets) {
      if (!target.enabled) continue;
      const key = `${target.id}|${quad_key(target.transform)}|${quad_key(target.sourceQuad)}|${blend_key(target.blend)}#${shared}`;
      const mesh = cached_mesh(surfaceMeshes, key, () => {
        const parts = split_surface_mesh(build_surface_mesh([target], textureRect, view, size), target.transform, target.blend, margin);
        return { data: parts.map((part) => part.data), edges: parts.map((part) => part.edges) };
      }, SURFACE_VERTEX_FLOATS);
      if (mesh) meshes.push(mesh);
    }
    if (meshes.length === 0) return;
    const { preview, plain, previewByEdges } = resources;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, fbTexture);
    gl.blendFuncSeparate(gl.ONE, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    const stride = SURFACE_VERTEX_FLOATS * 4;
    let current: ProgramInfo | null = null;
    for (const mesh of meshes) {
      mesh.buffers.forEach((buffer, part) => {
        const edges = mesh.edges?.[part] ?? ALL_BLEND_EDGES;
        if (mesh.counts[part] === 0) return;
        const program = edges === 0 ? plain : blend_program(gl, previewByEdges, preview, edges, link_preview);
        const attributes = edges === 0 ? 2 : PREVIEW_ATTRIBUTES.length;
        if (program !== current) {
          current = program;
          gl.useProgram(program.program);
          gl.uniform1i(program.uniforms.u_texture!, 0);
          gl.uniform1f(program.uniforms.u_opacity!, 1);
          gl.uniform1f(program.uniforms.u_premultipliedSource!, 1);
        }
        use_attribute_arrays(gl, attributes);
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        for (let location = 0; location < attributes; location += 1) {
          const [components, offset] = SURFACE_ATTRIBUTE_LAYOUT[location]!;
          gl.vertexAttribPointer(location, components, gl.FLOAT, false, stride, offset);
        }
        gl.drawArrays(gl.TRIANGLES, 0, mesh.counts[part]!);
      });
    }
    use_attribute_arrays(gl, 3);
    set_straight_blend(gl);
  };

  // The overlay is transparent beyond its feathers. Where the context has a
  // depth buffer, the band regions along its edges are marked in it, and the
  // same two triangles are drawn once per band region, passing the depth
  // test only on that region's samples, with the program of the edges that
  // reach it; so each sample is shaded once, exactly as over the whole
  // rectangle, and the middle not at all. The scissor only narrows each draw.
  const draw_output_blend = (rect: Rect, blend: EdgeBlend, view: ViewTransform, size: TargetSize) => {
    if (!resources) return;
    const pixelX = size.width / Math.max(1, canvas.width) / Math.max(1e-9, view.scale);
    const pixelY = size.height / Math.max(1, canvas.height) / Math.max(1e-9, view.scale);
    const extent = Math.max(1, Math.abs(rect.x), Math.abs(rect.y), Math.abs(rect.x + rect.width), Math.abs(rect.y + rect.height));
    const depths = output_blend_depths(rect, blend, 1e-4 * extent);
    if (depths === null) return;
    // A pixel astride a region's border is shaded at its centre, up to half
    // a pixel outside: the regions reach a pixel further.
    const regions =
      depths === "all" || !hasDepthBuffer
        ? null
        : band_regions(rect, { left: depths.left + pixelX, right: depths.right + pixelX, top: depths.top + pixelY, bottom: depths.bottom + pixelY });
    const { outputBlend, outputBlendByEdges, regionMask, overlayPositions, overlayWorldPoints, regionPositions } = resources;
    const overlay = build_output_blend_overlay(rect, view, size);
    const uniforms = output_blend_uniforms(rect, blend);
    use_attribute_arrays(gl, 2);
    set_straight_blend(gl);
    const region_depth = (index: number) => -0.8 + 0.2 * index;
    if (regions) {
      gl.useProgram(regionMask.program);
      gl.bindBuffer(gl.ARRAY_BUFFER, regionPositions);
      gl.bufferData(gl.ARRAY_BUFFER, build_region_quads(regions, view, size), gl.DYNAMIC_DRAW);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      gl.disableVertexAttribArray(1);
      gl.enable(gl.DEPTH_TEST);
      gl.depthFunc(gl.ALWAYS);
      gl.depthMask(true);
      gl.colorMask(false, false, false, false);
      regions.forEach((_, index) => {
        gl.uniform1f(regionMask.uniforms.u_depth!, region_depth(index));
        gl.drawArrays(gl.TRIANGLES, index * 6, 6);
      });
      gl.colorMask(true, true, true, true);
      gl.depthMask(false);
      gl.depthFunc(gl.EQUAL);
      gl.enableVertexAttribArray(1);
    }
    gl.bindBuffer(gl.ARRAY_BUFFER, overlayPositions);
    gl.bufferData(gl.ARRAY_BUFFER, overlay.positions, gl.DYNAMIC_DRAW);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindBuffer(gl.ARRAY_BUFFER, overlayWorldPoints);
    gl.bufferData(gl.ARRAY_BUFFER, overlay.worldPoints, gl.DYNAMIC_DRAW);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 0, 0);
    const draw_with = (edges: number, depth: number) => {
      const program = blend_program(gl, outputBlendByEdges, outputBlend, edges, link_output_blend);
      gl.useProgram(program.program);
      gl.uniform2fv(program.uniforms.u_outputBlendQuad!, uniforms.quad);
      gl.uniform4fv(program.uniforms.u_outputBlendEdgeSettings!, uniforms.settings);
      gl.uniform2fv(program.uniforms.u_outputBlendEdgeGammas!, uniforms.gammas);
      gl.uniform1f(program.uniforms.u_outputBlendGamma!, uniforms.gamma);
      gl.uniform1f(program.uniforms.u_depth!, depth);
      gl.drawArrays(gl.TRIANGLES, 0, 6);
    };
    if (regions) {
      gl.enable(gl.SCISSOR_TEST);
      regions.forEach((region, index) => {
        if (region.edges === 0) return;
        const [x, y, width, height] = pixel_box(region, view, size);
        // Scissor rows count from the bottom.
        gl.scissor(x, canvas.height - y - height, width, height);
        draw_with(region.edges, region_depth(index));
      });
      gl.disable(gl.SCISSOR_TEST);
      gl.disable(gl.DEPTH_TEST);
      gl.depthMask(true);
      gl.depthFunc(gl.LESS);
    } else {
      draw_with(ALL_BLEND_EDGES, 0);
    }
    use_attribute_arrays(gl, 3);
  };

  // A rectangle's pixels in the drawing buffer (rows from the top), a pixel wider on every side.
  const pixel_box = (region: BandRegion, view: ViewTransform, size: TargetSize): [number, number, number, number] => {
    const sx = canvas.width / size.width;
    const sy = canvas.height / size.height;
    const x0 = Math.max(0, Math.floor((region.left * view.scale + view.x) * sx) - 1);
    const y0 = Math.max(0, Math.floor((region.top * view.scale + view.y) * sy) - 1);
    const x1 = Math.min(canvas.width, Math.ceil((region.right * view.scale + view.x) * sx) + 1);
    const y1 = Math.min(canvas.height, Math.ceil((region.bottom * view.scale + view.y) * sy) + 1);
    return [x0, y0, Math.max(0, x1 - x0), Math.max(0, y1 - y0)];
  };

  const playback_issue_ms = (layers: readonly PreviewLayer[], playing: boolean, seeking: boolean, now: number): number | null => {
    if (!playing || seeking) {
      issueSince.clear();
      return null;
    }
    const seen = new Set<string>();
    let longest: number | null = null;
    for (const layer of layers) {
      const video = as_video(layer.source);
      if (!video || video_at_end(video)) continue;
      const id = layer.activeVisualClip.clip.id;
      if (!(video.paused || Math.abs(video.currentTime - layer.activeVisualClip.clipTime) > PLAYBACK_ISSUE_S)) continue;
      seen.add(id);
      const since = issueSince.get(id) ?? now;
      issueSince.set(id, since);
      longest = Math.max(longest ?? 0, now - since);
    }
    for (const id of [...issueSince.keys()]) if (!seen.has(id)) issueSince.delete(id);
    return longest;
  };

  const dropped_frame_ratio = (layers: readonly PreviewLayer[]): number | null => {
    let dropped = 0;
    let total = 0;
    for (const layer of layers) {
      const quality = as_video(layer.source)?.getVideoPlaybackQuality?.();
      if (!quality) continue;
      dropped += quality.droppedVideoFrames;
      total += quality.totalVideoFrames;
    }
    return total > 0 ? dropped / total : null;
  };

  const frame = (now: number) => {
    frameRequest = null;
    if (destroyed || contextLost || !resources) return;
    stats.callback(now);
    const playing = options.isPlaying();
    const seeking = read.seeking();
    const cap = options.maxRenderFps?.();
    if (!frame_is_due(now, stats.lastRenderedAt, playing, cap)) {
      request_frame();
      return;
    }
    const size = `${canvas.clientWidth}x${canvas.clientHeight}`;
    if (size !== drawnSize) unsettle();
    if (!playing && !seeking && (lastPending ? pendingFrames : settleFrames) <= 0) {
      request_idle_frame();
      return;
    }
    drawnSize = size;
    const started = performance.now();
    frameNumber += 1;
    const quality = read.quality();
    const opaque = read.opaque();
    const bake = read.bake();
    const cssWidth = canvas.clientWidth;
    const cssHeight = canvas.clientHeight;
    // A bake frame goes to an encoder opened at the bake's size: there the
    // quality lowers the sequence framebuffer only, as on the native road.
    const backing = quality_render_size(cssWidth, cssHeight, bake ? "full" : quality);
    // Assigning a canvas size clears its buffer, even to the same value.
    let sizeChanged = false;
    if (canvas.width !== backing.width) {
      canvas.width = backing.width;
      sizeChanged = true;
    }
    if (canvas.height !== backing.height) {
      canvas.height = backing.height;
      sizeChanged = true;
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, opaque ? 1 : 0);
    gl.clear(gl.COLOR_BUFFER_BIT);

    const layers = options.layers();
    const view = options.view();
    const canvasSize = { width: Math.max(1, cssWidth), height: Math.max(1, cssHeight) };
    const counts: FrameCounts = { mediaLayers: 0, drawnMedia: 0, videoLayers: 0, uploadedVideos: 0, uploadFailed: false };
    const isParticle = (layer: PreviewLayer) => layer.activeVisualClip.clip.type === "particle";
    const mediaLayers = layers.filter((layer) => !isParticle(layer));
    const someNotReady = mediaLayers.some((layer) => {
      const video = as_video(layer.source);
      return !(video && video_at_end(video)) && !media_layer_ready(layer.source);
    });
    const issueMs = playback_issue_ms(layers, playing, seeking, now);
    const targets = options.targets?.() ?? null;
    let keptSequenceFrame = false;

    if (!targets) {
      for (const layer of layers) {
        if (isParticle(layer)) draw_particles(layer, null, view, canvasSize);
        else draw_media_layer(layer, playing, view, canvasSize, counts);
      }
    } else if (targets.some((target) => target.enabled)) {
      const sequence = options.sequence();
      const sourceBounds = options.sourceBounds?.() ?? null;
      const source = sourceBounds ?? quad_bounds(sequence_base_quad(sequence));
      const r = sequence_render_scale(sequence.height, quality);
      const fbSize = { width: Math.max(1, Math.round(source.width * r)), height: Math.max(1, Math.round(source.height * r)) };
      const fb = sequence_framebuffer(sequence.id ?? "", fbSize.width, fbSize.height);
      if (fb) {
        gl.bindFramebuffer(gl.FRAMEBUFFER, fb.framebuffer);
        gl.viewport(0, 0, fbSize.width, fbSize.height);
        keptSequenceFrame = seeking && fb.hasDrawnFrame && !sizeChanged && someNotReady;
        if (!keptSequenceFrame) {
          gl.clear(gl.COLOR_BUFFER_BIT);
          const fbView = { x: -source.x * r, y: -source.y * r, scale: r };
          for (const layer of mediaLayers) draw_media_layer(layer, playing, fbView, fbSize, counts);
          fb.hasDrawnFrame = true;
        }
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.viewport(0, 0, canvas.width, canvas.height);
        const textureRect = options.textureBounds?.() ?? sourceBounds ?? source;
        draw_surfaces(targets, fb.texture, textureRect, view, canvasSize);
        for (const target of targets) {
          if (!target.enabled) continue;
          for (const layer of layers) if (isParticle(layer)) draw_particles(layer, target, view, canvasSize);
        }
        const blend = options.outputBlend?.();
        const blendRect = options.blendBounds?.() ?? sourceBounds;
        if (blend?.enabled && blendRect) draw_output_blend(blendRect, blend, view, canvasSize);
      }
    }

    prune_meshes(layerMeshes, LAYER_MESH_CACHE);
    prune_meshes(surfaceMeshes, SURFACE_MESH_CACHE);
    // A renderer draws one sequence: the framebuffers of others (a sequence
    // shown before, or deleted since) are given back.
    for (const [id, fb] of framebuffers) {
      if (fb.usedAt === frameNumber) continue;
      gl.deleteFramebuffer(fb.framebuffer);
      gl.deleteTexture(fb.texture);
      framebuffers.delete(id);
    }
    // A kept sequence frame drew no layers, so their textures still count.
    if (!keptSequenceFrame) {
      for (const [key, entry] of textures) {
        if (entry.usedAt === frameNumber) continue;
        gl.deleteTexture(entry.texture);
        textures.delete(key);
      }
    }
    const liveVideos = new Set(layers.map((layer) => as_video(layer.source)).filter((video) => video !== null));
    for (const [video, tracker] of trackers) {
      if (liveVideos.has(video)) continue;
      tracker?.cancel();
      trackers.delete(video);
    }

    const bakeReady = options.bakeFrameReady?.() ?? true;
    const pending =
      !playing &&
      (someNotReady ||
        (bake && (!bakeReady || counts.uploadFailed || counts.drawnMedia < counts.mediaLayers || counts.uploadedVideos < counts.videoLayers)));
    if (bake) {
      const decision = JSON.stringify([bakeReady, counts, someNotReady, pending]);
      if (decision !== lastDecision) {
        lastDecision = decision;
        log_preview_diagnostic("bake renderer frame decision", { bakeReady, ...counts, someNotReady, pending });
      }
    }
    const deliver = pending ? null : options.frameRenderedCallback?.();
    if (bake) {
      const delivery = JSON.stringify([!pending, layers.length, canvas.width, canvas.height]);
      if (delivery !== lastDelivery) {
        lastDelivery = delivery;
        log_preview_diagnostic("bake onFrameRendered", { ready: !pending, delivered: typeof deliver === "function", layers: layers.length, width: canvas.width, height: canvas.height });
      }
    }
    deliver?.(canvas);

    stats.rendered(now, playing, cap);
    options.onStatus?.({
      droppedVideoFrameRatio: playing ? dropped_frame_ratio(layers) : null,
      fps: stats.fps,
      frameIntervalJitterMs: stats.jitterMs,
      maxVideoPlaybackIssueMs: issueMs,
      expectedFps: stats.expectedFps,
      renderMs: playing ? performance.now() - started : null,
      renderHeight: canvas.height,
      renderWidth: canvas.width,
    });

    lastPending = pending;
    if (playing || seeking) {
      unsettle();
      request_frame();
    } else if (pending && bake) request_frame();
    else {
      if (pending) pendingFrames -= 1;
      else settleFrames -= 1;
      request_idle_frame();
    }
  };

  request_frame();

  return {
    triggerDraw() {
      unsettle();
      if (destroyed || frameRequest !== null) return;
      if (idleTimer !== null) clearTimeout(idleTimer);
      idleTimer = null;
      request_frame();
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      cancel_scheduled();
      canvas.removeEventListener("webglcontextlost", on_context_lost);
      canvas.removeEventListener("webglcontextrestored", on_context_restored);
      for (const tracker of trackers.values()) tracker?.cancel();
      trackers.clear();
      free_gl_objects();
      // A canvas that left the document gives its context back at once
      // instead of waiting for the collector; browsers allow only a few.
      pendingContextLoss.set(
        canvas,
        setTimeout(() => {
          pendingContextLoss.delete(canvas);
          if (!canvas.isConnected) gl.getExtension("WEBGL_lose_context")?.loseContext();
        }, 0),
      );
    },
  };
}
