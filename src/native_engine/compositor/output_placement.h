#pragma once
// Where an output's canvas rectangle lands in its target, which surfaces it
// shows, and each surface's 16 x 16 warp mesh and its draws.
#include <vector>

#include "native_engine/compositor/shaders.h"
#include "platform/gpu/device.h"
#include "records/native_timeline_state.h"

namespace qiro::compositor {

struct OutputBox {
  NativePoint min;
  NativePoint size;
};

struct OutputFit {
  double target_width = 1;
  double target_height = 1;
  NativePoint content;           // size of the letterboxed content rectangle
  NativePoint letterbox_offset;  // its top-left corner in the target
  double scale = 1;              // pixels per canvas unit
  NativePoint offset;            // pixel position of the output-local origin
};

struct PlacedOutput {
  OutputBox box;
  OutputFit fit;
};

constexpr int kWarpMeshCells = 16;
constexpr uint32_t kWarpMeshVertexCount = kWarpMeshCells * kWarpMeshCells * 6;

// A run of a mesh's vertices and the fades its program computes.
struct WarpDraw {
  WarpFades fades;
  uint32_t first_vertex = 0;
  uint32_t vertex_count = kWarpMeshVertexCount;
};

struct SurfaceDrawItem {
  gpu::Buffer vertex_buffer;
  gpu::BindGroup bind_group;
  std::vector<WarpDraw> draws;  // together they draw every vertex once
  bool triangles_apart = false;  // no pixel lies in two of the mesh's triangles
  bool covers_target = false;    // every pixel of the target lies in one of them
};

// A surface's mesh in the order it is drawn, and its draws.
struct WarpMesh {
  std::vector<SurfaceVertex> vertices;
  std::vector<WarpDraw> draws;
  bool triangles_apart = false;
};

OutputBox bounding_box(const NativeQuad& quad);
PlacedOutput output_fit(const NativeOutput& output, double target_width, double target_height);
// Clip-space position of an output-local point.
NativePoint to_clip_space(const OutputFit& fit, NativePoint local);

std::vector<NativeSurface> select_output_surfaces(const std::vector<NativeSurface>& surfaces, const OutputBox& box);

std::vector<SurfaceVertex> surface_warp_vertices(const NativeSurface& local_surface, uint32_t render_width,
                                                 uint32_t render_height, const NativeOutput& output,
                                                 const OutputBox& box, const OutputFit& fit);

// Whether the mesh (before planning, in its 16 x 16 order) reaches every
// pixel centre of the fit's target, with a margin far above the float error
// of its corners; false when that is not certain.
bool mesh_covers_target(const std::vector<SurfaceVertex>& vertices, const OutputFit& fit);

// Drops the fades the vertices switch off, and, when no two triangles of the
// mesh overlap (a convex quad), draws each cell with a program of only the
// edges that reach it: every fragment gets the value the full program would
// give it. Otherwise the mesh is drawn whole, in order, by one program.
WarpMesh plan_warp_draws(std::vector<SurfaceVertex> vertices);

SurfaceDrawItem build_surface_warp_mesh(const gpu::Device& device, const NativeSurface& local_surface,
                                        uint32_t render_width, uint32_t render_height, const NativeOutput& output,
                                        const OutputBox& box, const OutputFit& fit, const gpu::BindGroup& bind_group);

}  // namespace qiro::compositor
