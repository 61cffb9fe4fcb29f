#pragma once
// The two vertex records the compositor's programs read, byte for byte as
// the vertex buffer layouts describe them.
#include <array>
#include <cstdint>

#include "platform/gpu/types.h"

namespace qiro::compositor {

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
