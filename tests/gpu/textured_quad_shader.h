#pragma once
// A full-screen textured quad: position and texture coordinates in, the
// texture at binding 0 sampled with the sampler at binding 1.

namespace qiro::gpu::testing {

inline constexpr const char* kTexturedQuadShader = R"(
struct VertexInput {
  @location(0) position: vec2<f32>,
  @location(1) tex_coords: vec2<f32>,
};
struct VertexOutput {
  @builtin(position) clip_position: vec4<f32>,
  @location(0) tex_coords: vec2<f32>,
};
@group(0) @binding(0) var t_image: texture_2d<f32>;
@group(0) @binding(1) var s_image: sampler;

@vertex
fn vs_main(in: VertexInput) -> VertexOutput {
  var out: VertexOutput;
  out.clip_position = vec4<f32>(in.position, 0.0, 1.0);
  out.tex_coords = in.tex_coords;
  return out;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  return textureSample(t_image, s_image, in.tex_coords);
}
)";

}  // namespace qiro::gpu::testing
