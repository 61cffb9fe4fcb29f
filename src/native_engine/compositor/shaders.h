#pragma once
// The compositor's WGSL programs.
#include <array>
#include <compare>
#include <cstdint>
#include <string>

#include "platform/gpu/types.h"

namespace qiro::compositor {

// "Compositor YUV Shader": BT.709 limited-range Y, U, V planes to
// premultiplied RGBA, faded by the clip's opacity.
extern const char* const kCompositorYuvShader;
// "Compositor YUVA Shader": the same with an alpha plane, straight or
// premultiplied.
extern const char* const kCompositorYuvaShader;

// Which fades a warp program computes. A blend or an edge whose gamma is
// below 0 gives a constant 1 in the full program; a program that leaves it
// out draws the same pixels with less work per fragment.
struct WarpFades {
  bool surface = true;          // the surface's blend
  uint8_t surface_edges = 0xF;  // bit i: edge i (left, right, top, bottom)
  bool output = true;           // the output's blend
  uint8_t output_edges = 0xF;
  auto operator<=>(const WarpFades&) const = default;
};

struct WarpProgram {
  WarpFades fades;
  // For draws of the first surface onto the pass's opaque black, whose
  // triangles do not overlap: its pipeline does not blend.
  bool onto_black = false;
  auto operator<=>(const WarpProgram&) const = default;
};

// "Shader": a sequence texture warped onto the output, faded by the given
// edges of its surface and of the output. WarpProgram{} is the full program,
// each fade switched off only by its gamma.
std::string surface_shader(const WarpProgram& program);

// The two vertex records the compositor's programs read, byte for byte as
// the vertex buffer layouts describe them.
struct CompositorVertex {
  std::array<float, 2> position;    // clip space in the sequence texture
  std::array<float, 2> tex_coords;  // (0, 0) top left of the clip's planes
  float opacity;
  float alpha_mode;  // 1 for a premultiplied source, else 0
};
static_assert(sizeof(CompositorVertex) == 24);

// Points are in the output's local canvas space; a gamma below 0 switches
// that blend off.
struct SurfaceVertex {
  std::array<float, 4> position_tex;  // clip x, y; texture u, v
  std::array<float, 4> world_gamma;   // world x, y; surface gamma; output gamma
  std::array<float, 4> quad01;        // topLeft, topRight
  std::array<float, 4> quad23;        // bottomRight, bottomLeft
  std::array<std::array<float, 4>, 4> edges;      // left, right, top, bottom
  std::array<float, 4> out_quad01;
  std::array<float, 4> out_quad23;
  std::array<std::array<float, 4>, 4> out_edges;  // topLength, bottomLength, position, gamma
};
static_assert(sizeof(SurfaceVertex) == 224);

gpu::VertexBufferLayout compositor_vertex_layout();
gpu::VertexBufferLayout surface_vertex_layout();

}  // namespace qiro::compositor
