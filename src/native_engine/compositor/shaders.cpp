/*
 * Assembles the WGSL text of the compositor's programs and describes the vertex records they read.
 * The two clip programs are fixed strings joined once at static initialisation, while a warp
 * program is put together per call from a shared head, two generated fade functions and a fragment
 * stage. The pieces meet only by name in the joined text, so a renamed WGSL function or field must
 * change in each string that mentions it. The layouts at the end tie struct byte offsets to the
 * @location numbers in those strings.
 */
#include "native_engine/compositor/shaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qiro::compositor {

namespace {

// The vertex stage and colour conversion both compositor programs share.
const std::string kCompositorCommon = R"(
struct VertexInput {
  @location(0) position: vec2<f32>,
  @location(1) tex_coords: vec2<f32>,
  @location(2) opacity: f32,
  @location(3) alpha_mode: f32,
};

// A clip's six vertices share its opacity and alpha mode.
struct VertexOutput {
  @builtin(position) clip_position: vec4<f32>,
  @location(0) tex_coords: vec2<f32>,
  @location(1) @interpolate(flat) opacity: f32,
  @location(2) @interpolate(flat) alpha_mode: f32,
};

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
  var out: VertexOutput;
  out.clip_position = vec4<f32>(in.position, 0.0, 1.0);
  out.tex_coords = in.tex_coords;
  out.opacity = in.opacity;
  out.alpha_mode = in.alpha_mode;
  return out;
}

// Limited-range BT.709; nothing is clamped here, the target clamps on write.
fn yuv_to_rgb(y_raw: f32, u_raw: f32, v_raw: f32) -> vec3<f32> {
  let y = (y_raw - 16.0 / 255.0) * (255.0 / 219.0);
  let u = (u_raw - 128.0 / 255.0) * (255.0 / 224.0);
  let v = (v_raw - 128.0 / 255.0) * (255.0 / 224.0);
  return vec3<f32>(y + 1.5748 * v, y - 0.187324 * u - 0.468124 * v, y + 1.8556 * u);
}
)";

// One set of normalised coordinates serves all three planes, so the smaller chroma planes need no
// scaling of their own. Colour leaves premultiplied: bytes Y 235, U 128, V 128 convert to rgb 1,
// 1, 1, and at opacity 0.5 all four channels are written as 0.5.
const std::string kYuvProgram = kCompositorCommon + R"(
@group(0) @binding(0) var t_y: texture_2d<f32>;
@group(0) @binding(1) var t_u: texture_2d<f32>;
@group(0) @binding(2) var t_v: texture_2d<f32>;
@group(0) @binding(3) var s_diffuse: sampler;

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let rgb = yuv_to_rgb(textureSample(t_y, s_diffuse, in.tex_coords).r,
                       textureSample(t_u, s_diffuse, in.tex_coords).r,
                       textureSample(t_v, s_diffuse, in.tex_coords).r);
  return vec4<f32>(rgb * in.opacity, in.opacity);
}
)";

const std::string kYuvaProgram = kCompositorCommon + R"(
@group(0) @binding(0) var t_y: texture_2d<f32>;
@group(0) @binding(1) var t_u: texture_2d<f32>;
@group(0) @binding(2) var t_v: texture_2d<f32>;
@group(0) @binding(3) var t_a: texture_2d<f32>;
@group(0) @binding(4) var s_diffuse: sampler;

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let rgb = yuv_to_rgb(textureSample(t_y, s_diffuse, in.tex_coords).r,
                       textureSample(t_u, s_diffuse, in.tex_coords).r,
                       textureSample(t_v, s_diffuse, in.tex_coords).r);
  let alpha = textureSample(t_a, s_diffuse, in.tex_coords).r * in.opacity;
  if (in.alpha_mode > 0.5) {
    return vec4<f32>(rgb * in.opacity, alpha);
  }
  return vec4<f32>(rgb * alpha, alpha);
}
)";

// An edge's fade grows from 0 on its line, shifted inward by edge.z, to 1 at the feather length,
// which is mixed between the edge's two ends. The centre test flips the normal when needed, so
// either winding works. For a left edge from (0, 0) to (0, 100) of a 100-unit square, with lengths
// 20 and 40, position 10 and gamma 2, point (25, 50) lies halfway along: feather 30, distance 15,
// smoothstep 0.5, result 0.25. At x = 5 the distance is negative and the result 0. Points past
// either end of the edge are not faded by it.
const std::string kSurfaceCommon = R"(
struct VertexInput {
  @location(0) position_tex: vec4<f32>,
  @location(1) world_gamma: vec4<f32>,
  @location(2) quad01: vec4<f32>,
  @location(3) quad23: vec4<f32>,
  @location(4) edge0: vec4<f32>,
  @location(5) edge1: vec4<f32>,
  @location(6) edge2: vec4<f32>,
  @location(7) edge3: vec4<f32>,
  @location(8) out_quad01: vec4<f32>,
  @location(9) out_quad23: vec4<f32>,
  @location(10) out_edge0: vec4<f32>,
  @location(11) out_edge1: vec4<f32>,
  @location(12) out_edge2: vec4<f32>,
  @location(13) out_edge3: vec4<f32>,
};

// Every vertex of one surface carries the same gammas, quads and edges:
// flat, they reach each fragment as they are, with no interpolation to pay.
struct VertexOutput {
  @builtin(position) clip_position: vec4<f32>,
  @location(0) tex_coords: vec2<f32>,
  @location(1) world_point: vec2<f32>,
  @location(2) @interpolate(flat) gamma: f32,
  @location(3) @interpolate(flat) out_gamma: f32,
  @location(4) @interpolate(flat) quad01: vec4<f32>,
  @location(5) @interpolate(flat) quad23: vec4<f32>,
  @location(6) @interpolate(flat) edge0: vec4<f32>,
  @location(7) @interpolate(flat) edge1: vec4<f32>,
  @location(8) @interpolate(flat) edge2: vec4<f32>,
  @location(9) @interpolate(flat) edge3: vec4<f32>,
  @location(10) @interpolate(flat) out_quad01: vec4<f32>,
  @location(11) @interpolate(flat) out_quad23: vec4<f32>,
  @location(12) @interpolate(flat) out_edge0: vec4<f32>,
  @location(13) @interpolate(flat) out_edge1: vec4<f32>,
  @location(14) @interpolate(flat) out_edge2: vec4<f32>,
  @location(15) @interpolate(flat) out_edge3: vec4<f32>,
};

@group(0) @binding(0) var t_diffuse: texture_2d<f32>;
@group(0) @binding(1) var s_diffuse: sampler;

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
  var out: VertexOutput;
  out.clip_position = vec4<f32>(in.position_tex.xy, 0.0, 1.0);
  out.tex_coords = in.position_tex.zw;
  out.world_point = in.world_gamma.xy;
  out.gamma = in.world_gamma.z;
  out.out_gamma = in.world_gamma.w;
  out.quad01 = in.quad01;
  out.quad23 = in.quad23;
  out.edge0 = in.edge0;
  out.edge1 = in.edge1;
  out.edge2 = in.edge2;
  out.edge3 = in.edge3;
  out.out_quad01 = in.out_quad01;
  out.out_quad23 = in.out_quad23;
  out.out_edge0 = in.out_edge0;
  out.out_edge1 = in.out_edge1;
  out.out_edge2 = in.out_edge2;
  out.out_edge3 = in.out_edge3;
  return out;
}

// Fade of one edge: edge = (topLength, bottomLength, position, gamma).
// Edge 0 runs from corner 0 to 3 (left), 1 from 1 to 2 (right), 2 from 0 to
// 1 (top), 3 from 3 to 2 (bottom).
fn edgeBlendFactor(point: vec2<f32>, edgeIndex: i32, quad01: vec4<f32>, quad23: vec4<f32>, edge: vec4<f32>) -> f32 {
  let gamma = edge.w;
  if (gamma < 0.0) {
    return 1.0;
  }
  var start = quad01.xy;
  var finish = quad23.zw;
  if (edgeIndex == 1) {
    start = quad01.zw;
    finish = quad23.xy;
  } else if (edgeIndex == 2) {
    start = quad01.xy;
    finish = quad01.zw;
  } else if (edgeIndex == 3) {
    start = quad23.zw;
    finish = quad23.xy;
  }
  let span = length(finish - start);
  // Two corners on one point make no edge: such an edge does not fade
  // (it would otherwise black out the whole surface).
  if (span < 0.001) {
    return 1.0;
  }
  let edgeLength = max(span, 0.001);
  let tangent = (finish - start) / edgeLength;
  let midpoint = (start + finish) * 0.5;
  let center = (quad01.xy + quad01.zw + quad23.xy + quad23.zw) * 0.25;
  var inward = vec2<f32>(-tangent.y, tangent.x);
  let inwardLength = length(inward);
  if (inwardLength > 0.001) {
    inward = inward / inwardLength;
  } else {
    inward = vec2<f32>(0.0, 0.0);
  }
  if (dot(center - midpoint, inward) < 0.0) {
    inward = -inward;
  }
  let adjustedStart = start + inward * edge.z;
  let along = dot(point - adjustedStart, tangent) / edgeLength;
  if (along < 0.0 || along > 1.0) {
    return 1.0;
  }
  let featherLength = mix(edge.x, edge.y, along);
  if (featherLength <= 0.0) {
    return 1.0;
  }
  let distanceInward = dot(point - adjustedStart, inward);
  if (distanceInward > featherLength) {
    return 1.0;
  }
  if (distanceInward < 0.0) {
    return 0.0;
  }
  let feather = smoothstep(0.0, featherLength, clamp(distanceInward, 0.0, featherLength));
  if (feather <= 0.0) {
    return 0.0;
  }
  return clamp(pow(feather, max(0.01, gamma)), 0.0, 1.0);
}

fn outEdgeBlendFactor(point: vec2<f32>, edgeIndex: i32, in: VertexOutput) -> f32 {
  var edge = in.out_edge0;
  if (edgeIndex == 1) {
    edge = in.out_edge1;
  } else if (edgeIndex == 2) {
    edge = in.out_edge2;
  } else if (edgeIndex == 3) {
    edge = in.out_edge3;
  }
  return edgeBlendFactor(point, edgeIndex, in.out_quad01, in.out_quad23, edge);
}

)";

// The fragment stage: `outside` is what it writes outside the source area,
// `alpha` the alpha of every other fragment.
std::string surface_fragment(const std::string& outside, const std::string& alpha) {
  // Both arguments are pasted in as WGSL source: `outside` as the four components of a vector,
  // `alpha` as an expression that may use color and finalBlend, which are in scope at that point.
  // The text calls projectionBlendFactor and outputBlendFactor, so it compiles only when joined
  // with functions of exactly those names.
  return R"(
@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  // Sampled before any branch, as uniform control flow wants.
  let color = textureSample(t_diffuse, s_diffuse, in.tex_coords);
  let uv = in.tex_coords;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
    return vec4<f32>()" + outside + R"();
  }
  let finalBlend = projectionBlendFactor(in.world_point, in) * outputBlendFactor(in.world_point, in);
  return vec4<f32>(color.rgb * finalBlend, )" + alpha + R"();
}
)";
}

// The minimum of the edge factors a fade computes, as the full program
// writes it for all four edges.
std::string edge_minimum(uint8_t edges, const std::string& (*edge_call)(int)) {
  // Terms are collected in edge order from the low four bits of the mask; higher bits are ignored.
  std::vector<std::string> terms;
  for (int edge = 0; edge < 4; ++edge) {
    if (edges & (1u << edge)) terms.push_back(edge_call(edge));
  }
  // Edge factors never exceed 1, so 1.0 is the neutral value when no edge is left.
  if (terms.empty()) return "1.0";
  if (terms.size() == 4) return "min(min(" + terms[0] + ", " + terms[1] + "), min(" + terms[2] + ", " + terms[3] + "))";
  // One to three terms nest to the left: mask 0b0111 gives min(min(e0, e1), e2), and a single term
  // stands without a min.
  std::string text = terms[0];
  for (size_t i = 1; i < terms.size(); ++i) text = "min(" + text + ", " + terms[i] + ")";
  return text;
}

// Returns a reference to static storage, so it stays valid after the call. The index is not
// checked and must be 0 to 3.
const std::string& surface_edge_call(int edge) {
  static const std::string calls[4] = {
      "edgeBlendFactor(point, 0, in.quad01, in.quad23, in.edge0)",
      "edgeBlendFactor(point, 1, in.quad01, in.quad23, in.edge1)",
      "edgeBlendFactor(point, 2, in.quad01, in.quad23, in.edge2)",
      "edgeBlendFactor(point, 3, in.quad01, in.quad23, in.edge3)"};
  return calls[edge];
}

// Has the same signature as surface_edge_call so that edge_minimum can take either. The edge
// values are not passed here, because outEdgeBlendFactor picks them by index.
const std::string& output_edge_call(int edge) {
  static const std::string calls[4] = {"outEdgeBlendFactor(point, 0, in)", "outEdgeBlendFactor(point, 1, in)",
                                       "outEdgeBlendFactor(point, 2, in)", "outEdgeBlendFactor(point, 3, in)"};
  return calls[edge];
}

// `gamma` is the WGSL expression to read, not a value, so one generated function serves surfaces
// with different gammas.
std::string fade_function(const std::string& name, const std::string& gamma, bool on, uint8_t edges,
                          const std::string& (*edge_call)(int)) {
  std::string text = "fn " + name + "(point: vec2<f32>, in: VertexOutput) -> f32 {\n";
  // A fade that is off still yields a function of the same name and signature, so the fragment
  // stage need not change; its 1.0 leaves the product of the two fades as it was.
  if (!on) return text + "  return 1.0;\n}\n\n";
  // The gamma test stays in the text, so a program with the fade on still returns 1 for a vertex
  // record that switches it off. This gamma acts on top of each edge's own: edge factors 0.5 and
  // 0.8 have the minimum 0.5, and a blend gamma of 2 makes that 0.25.
  return text + "  if (" + gamma + " < 0.0) {\n    return 1.0;\n  }\n  let factor = min(1.0, " +
         edge_minimum(edges, edge_call) + ");\n  return clamp(pow(factor, max(0.01, " + gamma +
         ")), 0.0, 1.0);\n}\n\n";
}

}  // namespace

// The text depends on nothing but `program`, so equal programs give identical source. Fades left
// out must be ones the drawn vertices switch off or that cannot reach the drawn cells, otherwise
// the picture changes.
std::string surface_shader(const WarpProgram& program) {
  const WarpFades& fades = program.fades;
  // Onto opaque black, the premultiplied blend keeps the colour and makes
  // the alpha 1: that is written without blending.
  return kSurfaceCommon +
         fade_function("projectionBlendFactor", "in.gamma", fades.surface, fades.surface_edges, surface_edge_call) +
         fade_function("outputBlendFactor", "in.out_gamma", fades.output, fades.output_edges, output_edge_call) +
         (program.onto_black ? surface_fragment("0.0, 0.0, 0.0, 1.0", "1.0")
                             : surface_fragment("0.0, 0.0, 0.0, 0.0", "color.a * finalBlend"));
}

// These pointers borrow the buffers of the constant strings above, which must stay defined earlier
// in this file so that they are initialised first.
const char* const kCompositorYuvShader = kYuvProgram.c_str();
const char* const kCompositorYuvaShader = kYuvaProgram.c_str();

gpu::VertexBufferLayout compositor_vertex_layout() {
  using gpu::VertexFormat;
  // Each attribute is format, byte offset, shader location. The sizes 8, 8, 4 and 4 place the
  // fields at 0, 8, 16 and 20 and fill the 24-byte stride.
  return {sizeof(CompositorVertex),
          gpu::VertexStepMode::Vertex,
          {{VertexFormat::Float32x2, 0, 0},
           {VertexFormat::Float32x2, 8, 1},
           {VertexFormat::Float32, 16, 2},
           {VertexFormat::Float32, 20, 3}}};
}

gpu::VertexBufferLayout surface_vertex_layout() {
  gpu::VertexBufferLayout layout{sizeof(SurfaceVertex), gpu::VertexStepMode::Vertex, {}};
  // The record is 14 four-float vectors without gaps, 14 * 16 = 224 bytes, so a location is also
  // the vector's index in the struct. The edge arrays take one location per edge: the top edge,
  // edges[2], is location 6 at byte 96. A field added or moved in SurfaceVertex must be matched
  // here and in the WGSL VertexInput.
  for (uint32_t location = 0; location < 14; ++location) {
    layout.attributes.push_back({gpu::VertexFormat::Float32x4, 16u * location, location});
  }
  return layout;
}

}  // namespace qiro::compositor
