// Edge blend profiles on real read-backs against a CPU reference of the
// feather formula.
#include <cmath>

#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

struct Vec {
  double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec vec(NativePoint p) { return {p.x, p.y}; }

double edge_factor(Vec point, const NativeQuad& q, int index, const NativeBlendEdge& edge) {
  if (!edge.enabled) return 1;
  const Vec corners[4] = {vec(q.topLeft), vec(q.topRight), vec(q.bottomRight), vec(q.bottomLeft)};
  const int ends[4][2] = {{0, 3}, {1, 2}, {0, 1}, {3, 2}};
  const Vec start = corners[ends[index][0]], end = corners[ends[index][1]];
  if (length(end - start) < 0.001) return 1;
  const double edge_length = std::max(length(end - start), 0.001);
  const Vec tangent = (end - start) * (1 / edge_length);
  const Vec center = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
  Vec inward{-tangent.y, tangent.x};
  if (dot(center - (start + end) * 0.5, inward) < 0) inward = inward * -1;
  const Vec adjusted = start + inward * edge.position;
  const double along = dot(point - adjusted, tangent) / edge_length;
  if (along < 0 || along > 1) return 1;
  const double feather_length = edge.topLength + (edge.bottomLength - edge.topLength) * along;
  if (feather_length <= 0) return 1;
  const double d = dot(point - adjusted, inward);
  if (d > feather_length) return 1;
  if (d < 0) return 0;
  const double t = std::clamp(d / feather_length, 0.0, 1.0);
  const double feather = t * t * (3 - 2 * t);
  if (feather <= 0) return 0;
  return std::clamp(std::pow(feather, std::max(0.01, edge.gamma)), 0.0, 1.0);
}

double blend_factor(Vec point, const NativeQuad& q, const NativeEdgeBlend& blend) {
  if (!blend.enabled) return 1;
  double factor = 1;
  const NativeBlendEdge* edges[4] = {&blend.left, &blend.right, &blend.top, &blend.bottom};
  for (int i = 0; i < 4; ++i) factor = std::min(factor, edge_factor(point, q, i, *edges[i]));
  return std::clamp(std::pow(factor, std::max(0.01, blend.gamma)), 0.0, 1.0);
}

NativeBlendEdge feather(double top_length, double bottom_length, double gamma, double position = 0) {
  return {bottom_length, true, gamma, position, top_length};
}

class EdgeBlendTest : public CompositorTest {
 protected:
  // Renders white through the scene and compares every pixel of a few rows
  // with the reference (the scale is 36 pixels per canvas unit).
  void expect_profile(Scene& scene) {
    scene.set_frame(scene.add_clip("white", 2, 2), solid_frame(2, 2, 235, 128, 128));
    render(scene);
    const auto rgba = presented_rgba();
    const NativeQuad& surface_quad = scene.surfaces[0].outputTransform;
    for (uint32_t y : {2u, 18u, 33u}) {
      for (uint32_t x = 0; x < 64; ++x) {
        const Vec point{(x + 0.5) / 36.0, (y + 0.5) / 36.0};
        const double factor = blend_factor(point, surface_quad, scene.surfaces[0].blend) *
                              blend_factor(point, scene.output.transform, scene.output.blend);
        const int expected = static_cast<int>(std::lround(factor * 255));
        ASSERT_TRUE(gpu::testing::near_pixel(pixel(rgba, x, y), {expected, expected, expected, 255}))
            << "pixel " << x << ", " << y;
      }
    }
  }
};

TEST_F(EdgeBlendTest, SurfaceFeatherWithGammaAndTaper) {
  Scene scene;
  auto& blend = scene.surfaces[0].blend;
  blend.enabled = true;
  blend.gamma = 1.8;
  blend.left = feather(0.2, 0.6, 1.0);
  blend.top = feather(0.15, 0.15, 2.2);
  expect_profile(scene);
}

TEST_F(EdgeBlendTest, MovedEdgeLineIsBlackOutsideAndOutputEdgesFadeToo) {
  Scene scene;
  auto& blend = scene.surfaces[0].blend;
  blend.enabled = true;
  blend.gamma = 1.0;
  blend.right = feather(0.3, 0.3, 1.0, 0.1);
  scene.output.blend.enabled = true;
  scene.output.blend.gamma = 2.2;
  scene.output.blend.left = feather(0.4, 0.4, 1.5);
  scene.output.blend.bottom = feather(0.25, 0.1, 1.0);
  expect_profile(scene);
}

TEST_F(EdgeBlendTest, DisabledBlendsAndZeroLengthFeathersLeaveTheColour) {
  Scene scene;
  scene.surfaces[0].blend.left = feather(0.5, 0.5, 1.0);  // blend as a whole is off
  scene.output.blend.enabled = true;
  scene.output.blend.right = feather(0, 0, 1.0);
  expect_profile(scene);
}

TEST_F(EdgeBlendTest, EdgeOfTwoCoincidentCornersDoesNotBlackOutTheSurface) {
  Scene scene;
  const double a = scene.aspect();
  scene.surfaces[0].outputTransform = {{0, 0.5}, {a, 0}, {a, 1}, {0, 0.5}};  // the left edge is one point
  scene.surfaces[0].sourceUv = {{0, 0.5}, {1, 0}, {1, 1}, {0, 0.5}};
  auto& blend = scene.surfaces[0].blend;
  blend.enabled = true;
  blend.gamma = 1.0;
  blend.left = feather(0.3, 0.3, 1.0);
  scene.set_frame(scene.add_clip("white", 2, 2), solid_frame(2, 2, 235, 128, 128));
  render(scene);
  const auto rgba = presented_rgba();
  for (auto [x, y] : {std::pair{50u, 18u}, {30u, 18u}, {60u, 4u}, {60u, 31u}}) {
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, x, y), {255, 255, 255, 255})) << x << ", " << y;
  }
}

}  // namespace
}  // namespace qiro::compositor::testing
