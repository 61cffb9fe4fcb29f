#include "native_engine/compositor/output_placement.h"

#include <algorithm>
#include <cmath>

namespace qiro::compositor {
namespace {

NativePoint lerp(NativePoint a, NativePoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

NativePoint bilinear(const NativeQuad& q, double s, double t) {
  return lerp(lerp(q.topLeft, q.topRight, s), lerp(q.bottomLeft, q.bottomRight, s), t);
}

NativeQuad shifted(const NativeQuad& q, NativePoint by) {
  auto move = [&](NativePoint p) { return NativePoint{p.x - by.x, p.y - by.y}; };
  return {move(q.topLeft), move(q.topRight), move(q.bottomRight), move(q.bottomLeft)};
}

std::array<float, 4> pair(NativePoint a, NativePoint b) {
  return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y)};
}

std::array<float, 4> edge_values(const NativeBlendEdge& e) {
  return {static_cast<float>(e.topLength), static_cast<float>(e.bottomLength), static_cast<float>(e.position),
          static_cast<float>(e.enabled ? e.gamma : -1.0)};
}

std::array<std::array<float, 4>, 4> edges_of(const NativeEdgeBlend& blend) {
  return {edge_values(blend.left), edge_values(blend.right), edge_values(blend.top), edge_values(blend.bottom)};
}

}  // namespace

OutputBox bounding_box(const NativeQuad& quad) {
  const NativePoint corners[4] = {quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft};
  double min_x = corners[0].x, max_x = corners[0].x, min_y = corners[0].y, max_y = corners[0].y;
  for (const auto& c : corners) {
    min_x = std::min(min_x, c.x);
    max_x = std::max(max_x, c.x);
    min_y = std::min(min_y, c.y);
    max_y = std::max(max_y, c.y);
  }
  return {{min_x, min_y}, {std::max(max_x - min_x, 0.0), std::max(max_y - min_y, 0.0)}};
}

PlacedOutput output_fit(const NativeOutput& output, double target_width, double target_height) {
  PlacedOutput placed;
  placed.box = bounding_box(output.transform);
  OutputFit& fit = placed.fit;
  const double W = std::max(target_width, 1.0), H = std::max(target_height, 1.0);
  fit.target_width = W;
  fit.target_height = H;
  const double aspect = output.aspectRatio > 0 ? output.aspectRatio : 1.7777777777777777;
  if (W / H > aspect) {
    fit.content = {H * aspect, H};
    fit.letterbox_offset = {(W - H * aspect) / 2, 0};
  } else {
    fit.content = {W, W / aspect};
    fit.letterbox_offset = {0, (H - W / aspect) / 2};
  }
  const double by_width = std::max(fit.content.x, 1.0) / std::max(placed.box.size.x, 1.0);
  const double by_height = std::max(fit.content.y, 1.0) / std::max(placed.box.size.y, 1.0);
  fit.scale = std::isnan(by_width) ? by_height : std::min(by_width, by_height);
  fit.offset = {fit.letterbox_offset.x + (fit.content.x - placed.box.size.x * fit.scale) / 2,
                fit.letterbox_offset.y + (fit.content.y - placed.box.size.y * fit.scale) / 2};
  return placed;
}

NativePoint to_clip_space(const OutputFit& fit, NativePoint local) {
  const double qx = fit.offset.x + local.x * fit.scale;
  const double qy = fit.offset.y + local.y * fit.scale;
  return {2 * qx / fit.target_width - 1, 1 - 2 * qy / fit.target_height};
}

std::vector<NativeSurface> select_output_surfaces(const std::vector<NativeSurface>& surfaces, const OutputBox& box) {
  const double box_max_x = box.min.x + box.size.x, box_max_y = box.min.y + box.size.y;
  std::vector<NativeSurface> kept;
  for (const auto& s : surfaces) {
    if (!s.enabled) continue;
    const OutputBox b = bounding_box(s.outputTransform);
    if (b.min.x + b.size.x > box.min.x && b.min.x < box_max_x && b.min.y + b.size.y > box.min.y && b.min.y < box_max_y)
      kept.push_back(s);
  }
  if (kept.empty()) {
    for (const auto& s : surfaces)
      if (s.enabled) kept.push_back(s);
  }
  for (auto& s : kept) s.outputTransform = shifted(s.outputTransform, box.min);
  return kept;
}

std::vector<SurfaceVertex> surface_warp_vertices(const NativeSurface& local_surface, uint32_t render_width,
                                                 uint32_t render_height, const NativeOutput& output,
                                                 const OutputBox& box, const OutputFit& fit) {
  const double ra = render_height == 0 ? 1.0 : double(render_width) / double(render_height);
  const double u0 = std::min(ra, 0.0);
  const double uw = std::max(std::max(ra, 0.0) - u0, 0.000001);
  const NativeQuad& quad = local_surface.outputTransform;
  const NativeQuad out_quad = shifted(output.transform, box.min);
  SurfaceVertex common{};
  common.quad01 = pair(quad.topLeft, quad.topRight);
  common.quad23 = pair(quad.bottomRight, quad.bottomLeft);
  common.edges = edges_of(local_surface.blend);
  common.out_quad01 = pair(out_quad.topLeft, out_quad.topRight);
  common.out_quad23 = pair(out_quad.bottomRight, out_quad.bottomLeft);
  common.out_edges = edges_of(output.blend);
  const float surface_gamma = static_cast<float>(local_surface.blend.enabled ? local_surface.blend.gamma : -1.0);
  const float output_gamma = static_cast<float>(output.blend.enabled ? output.blend.gamma : -1.0);

  std::vector<SurfaceVertex> vertices;
  vertices.reserve(kWarpMeshVertexCount);
  for (int r = 0; r < kWarpMeshCells; ++r) {
    for (int c = 0; c < kWarpMeshCells; ++c) {
      const double s0 = c / 16.0, s1 = (c + 1) / 16.0, t0 = r / 16.0, t1 = (r + 1) / 16.0;
      const std::pair<double, double> corners[6] = {{s0, t0}, {s1, t0}, {s0, t1}, {s0, t1}, {s1, t0}, {s1, t1}};
      for (const auto& [s, t] : corners) {
        SurfaceVertex v = common;
        const NativePoint world = bilinear(quad, s, t);
        const NativePoint clip = to_clip_space(fit, world);
        const NativePoint source = bilinear(local_surface.sourceUv, s, t);
        v.position_tex = {static_cast<float>(clip.x), static_cast<float>(clip.y),
                          static_cast<float>((source.x * ra - u0) / uw), static_cast<float>(source.y)};
        v.world_gamma = {static_cast<float>(world.x), static_cast<float>(world.y), surface_gamma, output_gamma};
        vertices.push_back(v);
      }
    }
  }
  return vertices;
}

SurfaceDrawItem build_surface_warp_mesh(const gpu::Device& device, const NativeSurface& local_surface,
                                        uint32_t render_width, uint32_t render_height, const NativeOutput& output,
                                        const OutputBox& box, const OutputFit& fit, const gpu::BindGroup& bind_group) {
  const auto vertices = surface_warp_vertices(local_surface, render_width, render_height, output, box, fit);
  SurfaceDrawItem item;
  item.vertex_buffer = device.create_buffer_init(
      {"main_vertex_buffer",
       {reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * sizeof(SurfaceVertex)},
       gpu::BufferUsage::Vertex});
  item.bind_group = bind_group;
  return item;
}

}  // namespace qiro::compositor
