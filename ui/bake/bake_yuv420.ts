// A captured RGBA frame turned into the encoder's own planar 4:2:0 layout
// (Y, then U, then V) in a WebGL 2 pass, so a frame crosses the webview in
// 3/8 of the bytes. The pass reproduces, integer for integer, the conversion
// ffmpeg (5.1, swscale's bicubic scaler on x86) applies to the RGBA road's
// frames: BT.601 limited range, chroma from the mean of two columns, then
// an 8-tap vertical filter; so the baked video is the one the RGBA road
// makes. The bake tests encode both roads with the real ffmpeg and compare.

/** The encoder's input formats, as `start_output_bake_encoder` names them. */
export type BakePixelFormat = "rgba" | "yuv420p";

// Below this height the scaler shortens its vertical filter, which the pass
// does not reproduce; such bakes keep the RGBA road.
const MIN_YUV420_HEIGHT = 12;

export function yuv420_frame_bytes(width: number, height: number): number {
  return width * height + 2 * Math.ceil(width / 2) * Math.ceil(height / 2);
}

export function yuv420_fits(width: number, height: number): boolean {
  return width % 2 === 0 && height % 2 === 0 && height >= MIN_YUV420_HEIGHT;
}

// Texels per row of the packed output: each texel holds four bytes of the
// layout in order, so rows carry no padding and the read-back is the frame.
const PACKED_ROW_TEXELS = 2048;

const VERTEX_SHADER = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

// Integer arithmetic throughout. The scaler floors each tap's product
// (>> 16) for every chroma row but the last, which it filters exactly; its
// top rows merge the taps that fall above the picture before flooring.
const FRAGMENT_SHADER = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D frame;
uniform int width;
uniform int height;
out vec4 packed;

const int TAPS[8] = int[8](-58, -172, 492, 1786, 1786, 492, -172, -58);
const ivec3 TO_U = ivec3(-4865, -9528, 14392);
const ivec3 TO_V = ivec3(14392, -12061, -2332);

int floor_shift(int value, int bits) {
  return value >= 0 ? value >> bits : -((-value + (1 << bits) - 1) >> bits);
}

ivec3 rgb(int x, int y) {
  return ivec3(texelFetch(frame, ivec2(x, y), 0).rgb);
}

int luma(int index) {
  ivec3 c = rgb(index % width, index / width);
  int scaled = floor_shift(8414 * c.r + 16519 * c.g + 3208 * c.b + 524544, 9);
  return min(255, (2 * scaled + 64) >> 7);
}

int chroma_row(ivec3 weights, int x, int y) {
  ivec3 pair = rgb(2 * x, y) + rgb(2 * x + 1, y);
  return 2 * floor_shift(weights.x * pair.r + weights.y * pair.g + weights.z * pair.b + 8389120, 10);
}

int chroma(ivec3 weights, int index, int chromaWidth, int chromaHeight) {
  int x = index % chromaWidth;
  int row = index / chromaWidth;
  if (row == chromaHeight - 1) {
    int exact = 64 << 12;
    for (int j = 0; j < 8; j++) exact += chroma_row(weights, x, clamp(2 * row - 3 + j, 0, height - 1)) * TAPS[j];
    return clamp(floor_shift(exact, 19), 0, 255);
  }
  int sum = 7;
  int current = clamp(2 * row - 3, 0, height - 1);
  int weight = 0;
  for (int j = 0; j < 8; j++) {
    int y = clamp(2 * row - 3 + j, 0, height - 1);
    if (y != current) {
      sum += floor_shift(chroma_row(weights, x, current) * weight, 16);
      current = y;
      weight = 0;
    }
    weight += TAPS[j];
  }
  sum += floor_shift(chroma_row(weights, x, current) * weight, 16);
  return clamp(floor_shift(sum, 3), 0, 255);
}

int sample_at(int index) {
  int lumaBytes = width * height;
  if (index < lumaBytes) return luma(index);
  int chromaWidth = width / 2;
  int chromaHeight = height / 2;
  int chromaBytes = chromaWidth * chromaHeight;
  index -= lumaBytes;
  if (index < chromaBytes) return chroma(TO_U, index, chromaWidth, chromaHeight);
  index -= chromaBytes;
  if (index < chromaBytes) return chroma(TO_V, index, chromaWidth, chromaHeight);
  return 0;
}

void main() {
  int first = 4 * (int(gl_FragCoord.y) * ${PACKED_ROW_TEXELS} + int(gl_FragCoord.x));
  packed = vec4(sample_at(first), sample_at(first + 1), sample_at(first + 2), sample_at(first + 3)) / 255.0;
}`;

export interface Yuv420Converter {
  /**
   * The frame's 4:2:0 bytes from its RGBA bytes (rows top to bottom), or
   * null once the graphics context is lost.
   */
  convert(rgba: Uint8Array, width: number, height: number): Uint8Array | null;
}

function compiled(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
}

/**
 * A converter on a WebGL 2 context of its own, or null where the page has
 * none or cannot build the pass (the bake then keeps the RGBA road).
 */
export function create_yuv420_converter(): Yuv420Converter | null {
  let context: WebGL2RenderingContext | null = null;
  try {
    context = document.createElement("canvas").getContext("webgl2", { alpha: false, antialias: false, depth: false, stencil: false });
  } catch {
    return null;
  }
  if (!context) return null;
  const program = context.createProgram();
  const vertex = compiled(context, context.VERTEX_SHADER, VERTEX_SHADER);
  const fragment = compiled(context, context.FRAGMENT_SHADER, FRAGMENT_SHADER);
  if (!program || !vertex || !fragment) return null;
  context.attachShader(program, vertex);
  context.attachShader(program, fragment);
  context.linkProgram(program);
  if (!context.getProgramParameter(program, context.LINK_STATUS)) return null;
  const source = context.createTexture();
  const target = context.createTexture();
  const framebuffer = context.createFramebuffer();
  const frameAt = context.getUniformLocation(program, "frame");
  const widthAt = context.getUniformLocation(program, "width");
  const heightAt = context.getUniformLocation(program, "height");
  let sourceSize = "";
  let targetRows = 0;

  return {
    convert(rgba, width, height) {
      if (context.isContextLost()) return null;
      const bytes = yuv420_frame_bytes(width, height);
      const rows = Math.ceil(bytes / 4 / PACKED_ROW_TEXELS);
      context.pixelStorei(context.UNPACK_ALIGNMENT, 1);
      context.pixelStorei(context.PACK_ALIGNMENT, 4);
      context.activeTexture(context.TEXTURE0);
      context.bindTexture(context.TEXTURE_2D, source);
      const size = `${width}x${height}`;
      if (size !== sourceSize) {
        context.texParameteri(context.TEXTURE_2D, context.TEXTURE_MIN_FILTER, context.NEAREST);
        context.texParameteri(context.TEXTURE_2D, context.TEXTURE_MAG_FILTER, context.NEAREST);
        context.texStorage2D(context.TEXTURE_2D, 1, context.RGBA8UI, width, height);
        sourceSize = size;
      }
      context.texSubImage2D(context.TEXTURE_2D, 0, 0, 0, width, height, context.RGBA_INTEGER, context.UNSIGNED_BYTE, rgba);
      context.bindFramebuffer(context.FRAMEBUFFER, framebuffer);
      if (rows !== targetRows) {
        context.bindTexture(context.TEXTURE_2D, target);
        context.texImage2D(context.TEXTURE_2D, 0, context.RGBA8, PACKED_ROW_TEXELS, rows, 0, context.RGBA, context.UNSIGNED_BYTE, null);
        context.framebufferTexture2D(context.FRAMEBUFFER, context.COLOR_ATTACHMENT0, context.TEXTURE_2D, target, 0);
        context.bindTexture(context.TEXTURE_2D, source);
        targetRows = rows;
      }
      context.viewport(0, 0, PACKED_ROW_TEXELS, rows);
      context.useProgram(program);
      context.uniform1i(frameAt, 0);
      context.uniform1i(widthAt, width);
      context.uniform1i(heightAt, height);
      context.drawArrays(context.TRIANGLES, 0, 3);
      const packed = new Uint8Array(PACKED_ROW_TEXELS * rows * 4);
      context.readPixels(0, 0, PACKED_ROW_TEXELS, rows, context.RGBA, context.UNSIGNED_BYTE, packed);
      if (context.isContextLost()) return null;
      return packed.subarray(0, bytes);
    },
  };
}
