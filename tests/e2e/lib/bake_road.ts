// The page side of the script road's frame delivery, bundled into the real
// program's page by the frame layout test and the stream benchmark.
export { create_bake_frame_stream } from "../../../ui/bake/bake_frame_stream";
export { bake_frame_headers } from "../../../ui/bake/bake_directory_header";
export { capture_bake_frame } from "../../../ui/bake/bake_capture";
export { create_yuv420_converter } from "../../../ui/bake/bake_yuv420";

// A WebGL canvas that shows given RGBA frames (rows top to bottom), standing
// in for the output view that draws a bake frame.
export function frame_canvas(width: number, height: number): { canvas: HTMLCanvasElement; draw(rgba: Uint8Array): void } {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const gl = canvas.getContext("webgl2", { alpha: false, antialias: false, preserveDrawingBuffer: true });
  if (!gl) throw new Error("the page has no WebGL 2");
  const shader = (type: number, source: string) => {
    const made = gl.createShader(type)!;
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  };
  const program = gl.createProgram()!;
  gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
    void main() {
      vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
      gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    }`));
  // Pixel for pixel: the canvas's top row shows the frame's first row.
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
    precision highp float;
    uniform sampler2D frame;
    out vec4 color;
    void main() {
      ivec2 at = ivec2(gl_FragCoord.xy);
      color = vec4(texelFetch(frame, ivec2(at.x, textureSize(frame, 0).y - 1 - at.y), 0).rgb, 1.0);
    }`));
  gl.linkProgram(program);
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  return {
    canvas,
    draw(rgba) {
      gl.viewport(0, 0, width, height);
      gl.useProgram(program);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}
