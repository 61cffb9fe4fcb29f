/*
 * Describes the two vertex records to the GPU, giving stride, byte offsets and shader locations
 * that must agree with the structs.
 */
#include "native_engine/compositor/vertex_formats.h"

namespace qiro::compositor {

gpu::VertexBufferLayout compositor_vertex_layout() {
  using gpu::VertexFormat;
  return {sizeof(CompositorVertex),
          gpu::VertexStepMode::Vertex,
          {{VertexFormat::Float32x2, 0, 0},
           {VertexFormat::Float32x2, 8, 1},
           {VertexFormat::Float32, 16, 2},
           {VertexFormat::Float32, 20, 3}}};
}

gpu::VertexBufferLayout surface_vertex_layout() {
  gpu::VertexBufferLayout layout{sizeof(SurfaceVertex), gpu::VertexStepMode::Vertex, {}};
  // Location 13, the last output edge, starts at byte 208 and ends at 224, the stride.
  for (uint32_t location = 0; location < 14; ++location) {
    layout.attributes.push_back({gpu::VertexFormat::Float32x4, 16u * location, location});
  }
  return layout;
}

}  // namespace qiro::compositor
