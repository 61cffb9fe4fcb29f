// A captured RGBA frame turned into the encoder's own planar 4:2:0 layout
// (Y, then U, then V) in a WebGL 2 pass, so a frame crosses the webview in
// 3/8 of the bytes. The pass reproduces, integer for integer, the conversion
// ffmpeg (5.1, swscale's bicubic scaler on x86) applies to the RGBA road's
// frames: BT.709 limited range (the colours the video declares), chroma
// from the mean of two columns, then an 8-tap vertical filter; so the baked
// video is the one the RGBA road makes. The bake tests encode both roads
// with the real ffmpeg and compare.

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

// The frame's picture row y: frames read straight from a canvas come bottom row first.
const FRAME_ROW = `
uniform int bottomUp;
uniform int frameHeight;
int frame_row(int y) { return bottomUp == 1 ? frameHeight - 1 - y : y; }`;

const VERTEX_SHADER = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

// First pass: per picture row, the chroma of each column pair, at the
// scaler's 15-bit intermediate precision (U in red, V in green).
const CHROMA_ROWS_SHADER = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D frame;
${FRAME_ROW}
out ivec2 rows;

int to_chroma(ivec3 weights, ivec3 pair) {
  return 2 * ((weights.x * pair.r + weights.y * pair.g + weights.z * pair.b + 8389120) >> 10);
}

void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  int y = frame_row(at.y);
  ivec3 pair = ivec3(texelFetch(frame, ivec2(2 * at.x, y), 0).rgb + texelFetch(frame, ivec2(2 * at.x + 1, y), 0).rgb);
  rows = ivec2(to_chroma(ivec3(-3298, -11094, 14392), pair), to_chroma(ivec3(14392, -13073, -1320), pair));
}`;

// Second pass: U (red) and V (green) of each chroma sample. Integer
// arithmetic throughout (>> extends the sign). The scaler floors each tap's
// product (>> 16) for every chroma row but the last, which it filters
// exactly; at the top it merges the taps that fall above the picture before
// flooring.
const CHROMA_SHADER = `#version 300 es
precision highp float;
precision highp int;
precision highp isampler2D;
uniform isampler2D chromaRows;
uniform int height;
out uvec2 chroma;

const int TAPS[8] = int[8](-58, -172, 492, 1786, 1786, 492, -172, -58);

ivec2 rows_at(int x, int y) {
  return texelFetch(chromaRows, ivec2(x, clamp(y, 0, height - 1)), 0).rg;
}

void main() {
  int x = int(gl_FragCoord.x);
  int row = int(gl_FragCoord.y);
  int chromaHeight = height / 2;
  int top = 2 * row - 3;
  ivec2 sum = ivec2(7);
  if (row >= 2 && row < chromaHeight - 2) {
    for (int j = 0; j < 8; j++) sum += (rows_at(x, top + j) * TAPS[j]) >> 16;
    sum >>= 3;
  } else if (row == chromaHeight - 1) {
    sum = ivec2(64 << 12);
    for (int j = 0; j < 8; j++) sum += rows_at(x, top + j) * TAPS[j];
    sum >>= 19;
  } else {
    int current = clamp(top, 0, height - 1);
    int weight = 0;
    for (int j = 0; j < 8; j++) {
      int y = clamp(top + j, 0, height - 1);
      if (y != current) {
        sum += (rows_at(x, current) * weight) >> 16;
        current = y;
        weight = 0;
      }
      weight += TAPS[j];
    }
    sum += (rows_at(x, current) * weight) >> 16;
    sum >>= 3;
  }
  chroma = uvec2(clamp(sum, 0, 255));
}`;

// Last pass: four bytes of the layout per texel, in order.
const PACK_SHADER = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D frame;
uniform usampler2D chroma;
uniform int width;
uniform int height;
${FRAME_ROW}
out vec4 packed;

// Row and column of a byte in a plane of the given row length: one float
// division, corrected to the exact integer.
ivec2 place(int offset, int rowBytes) {
  int row = int(float(offset) / float(rowBytes));
  if (row * rowBytes > offset) row -= 1;
  if ((row + 1) * rowBytes <= offset) row += 1;
  return ivec2(offset - row * rowBytes, row);
}

uint sample_at(int index) {
  int lumaBytes = width * height;
  if (index < lumaBytes) {
    ivec2 at = place(index, width);
    uvec3 c = texelFetch(frame, ivec2(at.x, frame_row(at.y)), 0).rgb;
    int scaled = (5983 * int(c.r) + 20127 * int(c.g) + 2032 * int(c.b) + 524544) >> 9;
    return uint(min(255, (2 * scaled + 64) >> 7));
  }
  int chromaWidth = width / 2;
  int chromaBytes = chromaWidth * (height / 2);
  int offset = index - lumaBytes;
  int plane = offset < chromaBytes ? 0 : 1;
  offset -= plane * chromaBytes;
  if (offset >= chromaBytes) return 0u;
  return texelFetch(chroma, place(offset, chromaWidth), 0)[plane];
}

void main() {
  int first = 4 * (int(gl_FragCoord.y) * ${PACKED_ROW_TEXELS} + int(gl_FragCoord.x));
  packed = vec4(sample_at(first), sample_at(first + 1), sample_at(first + 2), sample_at(first + 3)) / 255.0;
}`;

/** The row order of RGBA bytes: as a picture is laid out, or as a WebGL read gives it. */
export type RgbaRows = "top-first" | "bottom-up";

export interface Yuv420Converter {
  /**
   * The frame's 4:2:0 bytes from its RGBA bytes (alpha is not read), or
   * null once the graphics context is lost.
   */
  convert(rgba: Uint8Array, width: number, height: number, rows?: RgbaRows): Uint8Array | null;
}

function compiled(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
}

function linked(gl: WebGL2RenderingContext, fragmentSource: string): WebGLProgram | null {
  const program = gl.createProgram();
  const vertex = compiled(gl, gl.VERTEX_SHADER, VERTEX_SHADER);
  const fragment = compiled(gl, gl.FRAGMENT_SHADER, fragmentSource);
  if (!program || !vertex || !fragment) return null;
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);
  return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
}

// A nearest-sampled texture of one level, its storage made once per size.
function sized_texture(gl: WebGL2RenderingContext, unit: number) {
  let texture: WebGLTexture | null = null;
  let size = "";
  return (format: number, width: number, height: number): WebGLTexture => {
    gl.activeTexture(gl.TEXTURE0 + unit);
    if (!texture || size !== `${format}:${width}x${height}`) {
      if (texture) gl.deleteTexture(texture);
      texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texStorage2D(gl.TEXTURE_2D, 1, format, width, height);
      size = `${format}:${width}x${height}`;
    }
    gl.bindTexture(gl.TEXTURE_2D, texture);
    return texture!;
  };
}

/**
 * A converter on a WebGL 2 context of its own, or null where the page has
 * none or cannot build the passes (the bake then keeps the RGBA road).
 */
export function create_yuv420_converter(): Yuv420Converter | null {
  let gl: WebGL2RenderingContext | null = null;
  try {
    gl = document.createElement("canvas").getContext("webgl2", { alpha: false, antialias: false, depth: false, stencil: false });
  } catch {
    return null;
  }
  if (!gl) return null;
  const context = gl;
  const rowsProgram = linked(context, CHROMA_ROWS_SHADER);
  const chromaProgram = linked(context, CHROMA_SHADER);
  const packProgram = linked(context, PACK_SHADER);
  if (!rowsProgram || !chromaProgram || !packProgram) return null;
  const frameTexture = sized_texture(context, 0);
  const rowsTexture = sized_texture(context, 1);
  const chromaTexture = sized_texture(context, 2);
  const packedTexture = sized_texture(context, 3);
  const target = context.createFramebuffer();
  const uniform = (program: WebGLProgram, name: string) => context.getUniformLocation(program, name);
  const at = {
    rowsFrame: uniform(rowsProgram, "frame"),
    rowsBottomUp: uniform(rowsProgram, "bottomUp"),
    rowsFrameHeight: uniform(rowsProgram, "frameHeight"),
    chromaRows: uniform(chromaProgram, "chromaRows"),
    chromaHeight: uniform(chromaProgram, "height"),
    frame: uniform(packProgram, "frame"),
    chroma: uniform(packProgram, "chroma"),
    width: uniform(packProgram, "width"),
    height: uniform(packProgram, "height"),
    bottomUp: uniform(packProgram, "bottomUp"),
    frameHeight: uniform(packProgram, "frameHeight"),
  };

  const draw_into = (texture: WebGLTexture, width: number, height: number) => {
    context.bindFramebuffer(context.FRAMEBUFFER, target);
    context.framebufferTexture2D(context.FRAMEBUFFER, context.COLOR_ATTACHMENT0, context.TEXTURE_2D, texture, 0);
    context.viewport(0, 0, width, height);
    context.drawArrays(context.TRIANGLES, 0, 3);
  };

  return {
    convert(rgba, width, height, order = "top-first") {
      if (context.isContextLost()) return null;
      const bytes = yuv420_frame_bytes(width, height);
      const rows = Math.ceil(bytes / 4 / PACKED_ROW_TEXELS);
      const chromaWidth = width / 2;
      context.pixelStorei(context.UNPACK_ALIGNMENT, 1);
      context.pixelStorei(context.PACK_ALIGNMENT, 4);
      frameTexture(context.RGBA8UI, width, height);
      context.texSubImage2D(context.TEXTURE_2D, 0, 0, 0, width, height, context.RGBA_INTEGER, context.UNSIGNED_BYTE, rgba);
      const bottomUp = order === "bottom-up" ? 1 : 0;

      const chromaRows = rowsTexture(context.RG32I, chromaWidth, height);
      context.useProgram(rowsProgram);
      context.uniform1i(at.rowsFrame, 0);
      context.uniform1i(at.rowsBottomUp, bottomUp);
      context.uniform1i(at.rowsFrameHeight, height);
      draw_into(chromaRows, chromaWidth, height);

      const chroma = chromaTexture(context.RG8UI, chromaWidth, height / 2);
      context.useProgram(chromaProgram);
      context.uniform1i(at.chromaRows, 1);
      context.uniform1i(at.chromaHeight, height);
      draw_into(chroma, chromaWidth, height / 2);

      const packed = packedTexture(context.RGBA8, PACKED_ROW_TEXELS, rows);
      context.useProgram(packProgram);
      context.uniform1i(at.frame, 0);
      context.uniform1i(at.chroma, 2);
      context.uniform1i(at.width, width);
      context.uniform1i(at.height, height);
      context.uniform1i(at.bottomUp, bottomUp);
      context.uniform1i(at.frameHeight, height);
      draw_into(packed, PACKED_ROW_TEXELS, rows);

      const out = new Uint8Array(PACKED_ROW_TEXELS * rows * 4);
      context.readPixels(0, 0, PACKED_ROW_TEXELS, rows, context.RGBA, context.UNSIGNED_BYTE, out);
      if (context.isContextLost()) return null;
      return out.subarray(0, bytes);
    },
  };
}
