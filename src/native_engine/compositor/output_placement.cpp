/*
 * Places an output's quad in its render target and turns a surface into a warp mesh split into
 * draws. output_fit gives the quad's bounding box and the scale and offset that centre it;
 * select_output_surfaces picks surfaces by that box and moves them to its origin.
 * build_surface_warp_mesh expects such a shifted surface with the same box and fit, builds the
 * vertices, tests their coverage and groups cells by the fades that reach them. Where a test is
 * not certain, the fade or the single draw is kept.
 */
#include "native_engine/compositor/output_placement.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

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
  // A disabled edge travels as gamma -1, which edges_on reads as off, so the vertex needs no
  // separate flag.
  return {static_cast<float>(e.topLength), static_cast<float>(e.bottomLength), static_cast<float>(e.position),
          static_cast<float>(e.enabled ? e.gamma : -1.0)};
}

// The order left, right, top, bottom is the edge index from here on: it picks the bit in edges_on
// and the row of kEnds, so the three have to change together.
std::array<std::array<float, 4>, 4> edges_of(const NativeEdgeBlend& blend) {
  return {edge_values(blend.left), edge_values(blend.right), edge_values(blend.top), edge_values(blend.bottom)};
}

// ---- draw planning, in f64 on the f32 values the programs read

struct Vec2 {
  double x, y;
};
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

using Corners = std::array<Vec2, 4>;  // topLeft, topRight, bottomRight, bottomLeft

Corners corners_of(const std::array<float, 4>& quad01, const std::array<float, 4>& quad23) {
  return {Vec2{quad01[0], quad01[1]}, Vec2{quad01[2], quad01[3]}, Vec2{quad23[0], quad23[1]},
          Vec2{quad23[2], quad23[3]}};
}

// Which fades the program's guards leave on: a gamma below 0 is off.
uint8_t edges_on(const std::array<std::array<float, 4>, 4>& edges) {
  // Bit i stands for edge i: with left and top on and the others at -1 the result is 1 + 4 = 5.
  // The negated comparison leaves a NaN gamma on.
  uint8_t on = 0;
  for (int i = 0; i < 4; ++i)
    if (!(edges[i][3] < 0.0f)) on |= 1u << i;
  return on;
}

WarpFades fades_of(const SurfaceVertex& v) {
  WarpFades fades;
  fades.surface = !(v.world_gamma[2] < 0.0f);
  fades.surface_edges = fades.surface ? edges_on(v.edges) : 0;
  fades.output = !(v.world_gamma[3] < 0.0f);
  fades.output_edges = fades.output ? edges_on(v.out_edges) : 0;
  return fades;
}

// Far beyond the float error of a fragment's interpolated point and of the
// program's arithmetic, and still a small fraction of a pixel.
double margin_for(const Corners& quad) {
  // Grows with the coordinates, as float error does: a largest coordinate of 1920 gives 0.192, and
  // the margin is never below 0.0001.
  double largest = 1;
  for (const Vec2& c : quad) largest = std::max({largest, std::abs(c.x), std::abs(c.y)});
  return 1e-4 * largest;
}

// True when the edge's factor is 1 at every point of the cell (the hull of
// its corners), with the margin to spare; false when that is not certain.
// Follows the program's steps for the edge.
bool edge_misses_cell(const Corners& cell, const Corners& quad, int index, const std::array<float, 4>& edge,
                      double margin) {
  static constexpr int kEnds[4][2] = {{0, 3}, {1, 2}, {0, 1}, {3, 2}};
  const Vec2 start = quad[kEnds[index][0]], finish = quad[kEnds[index][1]];
  const double span = std::sqrt(dot(finish - start, finish - start));
  if (span < 0.001 * 0.999) return true;  // no edge: no fade
  // Lengths within 0.1% of the cut-off could fall on either side in float arithmetic, so the edge
  // is kept. A NaN length ends here too.
  if (span < 0.001 * 1.001 || !std::isfinite(span)) return false;
  if (edge[0] <= 0 && edge[1] <= 0) return true;  // no feather length anywhere along the edge
  const Vec2 tangent = (finish - start) * (1 / span);
  const Vec2 center = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25;
  // The perpendicular is turned to face the quad's centre. For the left edge (0, 0) to (0, 100) of
  // a 100-unit square the tangent is (0, 1), the first guess (-1, 0) and side -50, so it flips to
  // (1, 0). With the centre almost on the edge the direction is in doubt.
  Vec2 inward{-tangent.y, tangent.x};
  const double side = dot(center - (start + finish) * 0.5, inward);
  if (std::abs(side) < margin) return false;
  if (side < 0) inward = inward * -1;
  const Vec2 adjusted = start + inward * edge[2];
  const double reach = std::max(edge[0], edge[1]);
  // Each flag is a half-plane test, so what holds for the four corners holds for the whole cell.
  // They must pass the same test: one corner before the start and another past the end prove
  // nothing. With reach 100 and margin 0.192, a cell lying 120 to 240 deep is missed by the edge.
  bool before = true, after = true, inside = true;
  for (const Vec2& p : cell) {
    const double along = dot(p - adjusted, tangent), in = dot(p - adjusted, inward);
    before = before && along < -margin;
    after = after && along > span + margin;
    inside = inside && in > reach + margin;
  }
  return before || after || inside;
}

bool strictly_convex(const Corners& quad, double margin) {
  double sign = 0;
  for (int i = 0; i < 4; ++i) {
    // Turns are areas, hence the squared margin. The first meets a sign of 0 and passes; a later
    // one of opposite sign means a dent or a crossing. NaN fails the negated comparison.
    const double turn = cross(quad[(i + 1) % 4] - quad[i], quad[(i + 2) % 4] - quad[(i + 1) % 4]);
    if (!(std::abs(turn) > margin * margin) || turn * sign < 0) return false;
    sign = turn;
  }
  return true;
}

// Every triangle of the mesh turns the same way on the target, none flat:
// with a convex quad's outline, no pixel lies in two of them.
bool triangles_turn_alike(const std::vector<SurfaceVertex>& vertices) {
  // Measured in clip space. A cell's two triangles are listed with the same winding, so a change
  // of sign means the mesh folds over itself.
  double sign = 0;
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    auto at = [&](size_t k) { return Vec2{vertices[k].position_tex[0], vertices[k].position_tex[1]}; };
    const double turn = cross(at(i + 1) - at(i), at(i + 2) - at(i));
    if (!(std::abs(turn) > 1e-12) || turn * sign < 0) return false;
    sign = turn;
  }
  return true;
}

}  // namespace

bool mesh_covers_target(const std::vector<SurfaceVertex>& vertices, const OutputFit& fit) {
  if (vertices.size() != kWarpMeshVertexCount) return false;
  constexpr int last = kWarpMeshCells - 1;
  auto corner = [&](int row, int column, int vertex) {
    const SurfaceVertex& v = vertices[size_t(row * kWarpMeshCells + column) * 6 + vertex];
    return Vec2{(v.position_tex[0] + 1.0) / 2 * fit.target_width, (1.0 - v.position_tex[1]) / 2 * fit.target_height};
  };
  const Corners outline = {corner(0, 0, 0), corner(0, last, 1), corner(last, last, 5), corner(last, 0, 2)};
  const double w = fit.target_width, h = fit.target_height;
  // Pixels are sampled at their centres, and the corner pixels' centres enclose the rest. If these
  // four lie inside the convex outline, so does every other centre.
  const Vec2 centres[4] = {{0.5, 0.5}, {w - 0.5, 0.5}, {w - 0.5, h - 0.5}, {0.5, h - 0.5}};
  constexpr double kMarginPixels = 1.0 / 16;
  double sign = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = outline[i], b = outline[(i + 1) % 4];
    const double length = std::sqrt(dot(b - a, b - a));
    if (!(length > kMarginPixels)) return false;
    for (const Vec2& p : centres) {
      // Signed distance in pixels from the outline's side to the centre. A side exactly on the
      // target's border gives 0.5 and passes; one pulled in by 0.45 leaves 0.05, under the 1/16
      // margin, and fails. The sign carries over between sides, so they must agree as well.
      const double side = cross(b - a, p - a) / length;
      if (!(std::abs(side) >= kMarginPixels) || side * sign < 0) return false;
      sign = side;
    }
  }
  return true;
}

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
  // A target wider than the aspect gets bars left and right, otherwise above and below. At 16:9 a
  // 1920 x 1200 target has ratio 1.6, so the content is 1920 x 1080 at offset (0, 60).
  if (W / H > aspect) {
    fit.content = {H * aspect, H};
    fit.letterbox_offset = {(W - H * aspect) / 2, 0};
  } else {
    fit.content = {W, W / aspect};
    fit.letterbox_offset = {0, (H - W / aspect) / 2};
  }
  const double by_width = std::max(fit.content.x, 1.0) / std::max(placed.box.size.x, 1.0);
  const double by_height = std::max(fit.content.y, 1.0) / std::max(placed.box.size.y, 1.0);
  // std::min returns its first argument when the comparison fails, so a NaN by_height already
  // yields by_width; the test covers the opposite case.
  fit.scale = std::isnan(by_width) ? by_height : std::min(by_width, by_height);
  fit.offset = {fit.letterbox_offset.x + (fit.content.x - placed.box.size.x * fit.scale) / 2,
                fit.letterbox_offset.y + (fit.content.y - placed.box.size.y * fit.scale) / 2};
  return placed;
}

// Goes through target pixels, then flips y, which points up in clip space. With scale 2, offset
// (0, 60) and a 1920 x 1200 target, local (480, 270) becomes pixel (960, 600) and clip (0, 0).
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
  // Moves the copies, not the caller's surfaces. surface_warp_vertices shifts the output's quad by
  // the same origin, which keeps both in one space.
  for (auto& s : kept) s.outputTransform = shifted(s.outputTransform, box.min);
  return kept;
}

std::vector<SurfaceVertex> surface_warp_vertices(const NativeSurface& local_surface, uint32_t render_width,
                                                 uint32_t render_height, const NativeOutput& output,
                                                 const OutputBox& box, const OutputFit& fit) {
  const double ra = render_height == 0 ? 1.0 : double(render_width) / double(render_height);
  const double u0 = std::min(ra, 0.0);
  // With an ordinary ratio uw equals ra and source.x comes back unchanged. A zero width makes ra
  // 0, and the floor then avoids dividing by zero.
  const double uw = std::max(std::max(ra, 0.0) - u0, 0.000001);
  const NativeQuad& quad = local_surface.outputTransform;
  const NativeQuad out_quad = shifted(output.transform, box.min);
  // These values are the same for each vertex, and plan_warp_draws relies on that when it reads
  // them from the first.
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
      // Vertices 0, 1, 5 and 2 are the cell's corners going round; mesh_covers_target and
      // plan_warp_draws pick them by these positions.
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

WarpMesh plan_warp_draws(std::vector<SurfaceVertex> vertices) {
  WarpMesh mesh;
  if (vertices.empty()) return mesh;
  const SurfaceVertex& common = vertices.front();
  const WarpFades fades = fades_of(common);
  const uint32_t count = static_cast<uint32_t>(vertices.size());
  const Corners quad = corners_of(common.quad01, common.quad23);
  const Corners out_quad = corners_of(common.out_quad01, common.out_quad23);
  const double margin = std::max(margin_for(quad), margin_for(out_quad));
  mesh.triangles_apart = count % 6 == 0 && strictly_convex(quad, margin) && triangles_turn_alike(vertices);
  // Cells that might overlap have to blend in mesh order, so they stay in one draw. With no edge
  // fade on there is nothing to leave out per cell.
  if (!mesh.triangles_apart || !(fades.surface_edges || fades.output_edges)) {
    mesh.vertices = std::move(vertices);
    mesh.draws.push_back({fades, 0, count});
    return mesh;
  }

  // Each cell is drawn by the program of the edges that reach it; cells of
  // one program stay in mesh order. Planned every frame: one pass over the
  // cells, one copy of the vertices.
  const uint32_t cell_count = count / 6;
  // Each cell starts with the mesh's fades and can only lose edge bits, so a doubtful edge stays
  // in its program.
  std::vector<WarpFades> reach(cell_count, fades);
  for (uint32_t cell = 0; cell < cell_count; ++cell) {
    const SurfaceVertex* v = &vertices[size_t{cell} * 6];
    auto world = [&](int k) { return Vec2{v[k].world_gamma[0], v[k].world_gamma[1]}; };
    const Corners corners = {world(0), world(1), world(5), world(2)};
    for (int edge = 0; edge < 4; ++edge) {
      const uint8_t bit = 1u << edge;
      if ((fades.surface_edges & bit) && edge_misses_cell(corners, quad, edge, common.edges[edge], margin))
        reach[cell].surface_edges &= ~bit;
      if ((fades.output_edges & bit) && edge_misses_cell(corners, out_quad, edge, common.out_edges[edge], margin))
        reach[cell].output_edges &= ~bit;
    }
  }
  std::vector<uint32_t> order(cell_count);
  std::iota(order.begin(), order.end(), 0u);
  // Puts cells with equal fades side by side, so each program gets one run. Reordering is allowed
  // because the triangles were found not to overlap.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return reach[a] < reach[b]; });
  mesh.vertices.reserve(count);
  for (uint32_t cell : order) {
    // A change of fades opens a draw at the current end. Two cells of one program and three of the
    // next give 12 vertices from 0 and 18 from 12.
    if (mesh.draws.empty() || mesh.draws.back().fades != reach[cell]) {
      mesh.draws.push_back({reach[cell], static_cast<uint32_t>(mesh.vertices.size()), 0});
    }
    const auto first = vertices.begin() + static_cast<std::ptrdiff_t>(cell) * 6;
    mesh.vertices.insert(mesh.vertices.end(), first, first + 6);
    mesh.draws.back().vertex_count += 6;
  }
  return mesh;
}

SurfaceDrawItem build_surface_warp_mesh(const gpu::Device& device, const NativeSurface& local_surface,
                                        uint32_t render_width, uint32_t render_height, const NativeOutput& output,
                                        const OutputBox& box, const OutputFit& fit, const gpu::BindGroup& bind_group) {
  std::vector<SurfaceVertex> vertices = surface_warp_vertices(local_surface, render_width, render_height, output, box, fit);
  // Tested before planning, which takes the vertices and may reorder cells, after which rows and
  // columns no longer match their indices.
  const bool covers_target = mesh_covers_target(vertices, fit);
  WarpMesh mesh = plan_warp_draws(std::move(vertices));
  SurfaceDrawItem item;
  item.vertex_buffer = device.create_buffer_init(
      {"main_vertex_buffer",
       {reinterpret_cast<const uint8_t*>(mesh.vertices.data()), mesh.vertices.size() * sizeof(SurfaceVertex)},
       gpu::BufferUsage::Vertex});
  item.bind_group = bind_group;
  item.draws = std::move(mesh.draws);
  item.triangles_apart = mesh.triangles_apart;
  // The coverage test looks at the four outer corners alone; the triangles must also turn alike
  // for the inside to be filled without folds.
  item.covers_target = mesh.triangles_apart && covers_target;
  return item;
}

}  // namespace qiro::compositor
