/*
 * Checks the arithmetic that places surfaces on an output, without drawing anything. output_fit
 * turns an output's quad and a window size into a box and a fit, select_output_surfaces picks the
 * surfaces for a box and moves them into its coordinates, and surface_warp_vertices uses box and
 * fit to build the mesh.
 */
#include <gtest/gtest.h>

#include "native_engine/compositor/output_placement.h"
#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

NativeOutput output_of(double aspect_ratio, NativeQuad transform) {
  NativeOutput output;
  output.aspectRatio = aspect_ratio;
  output.transform = transform;
  output.enabled = true;
  return output;
}

TEST(OutputPlacement, FitsScalesAndLetterboxes) {
  const double wide = 1.7777777777777777;
  auto placed = output_fit(output_of(16.0 / 9.0, rect_quad(0, 0, wide, 1)), 1920, 1080);
  EXPECT_DOUBLE_EQ(placed.fit.scale, 1080);
  EXPECT_NEAR(placed.fit.offset.x, 0, 1e-9);
  // At a scale of 1080 the canvas point (1, 0.5) is pixel (1080, 540). The two checks turn clip
  // space back into pixels; y is flipped because clip space points up.
  const NativePoint clip = to_clip_space(placed.fit, {1, 0.5});
  EXPECT_NEAR((clip.x + 1) / 2 * 1920, 1080, 1e-6);
  EXPECT_NEAR((1 - clip.y) / 2 * 1080, 540, 1e-6);

  // Width is now the limit: 1920 / 1.7778 gives 1080 rows of content, and the 120 left over are
  // split into 60 above and 60 below.
  placed = output_fit(output_of(16.0 / 9.0, rect_quad(0, 0, wide, 1)), 1920, 1200);
  EXPECT_NEAR(placed.fit.content.x, 1920, 1e-9);
  EXPECT_NEAR(placed.fit.content.y, 1080, 1e-9);
  EXPECT_NEAR(placed.fit.letterbox_offset.y, 60, 1e-9);

  // An aspect ratio of 0 must not end in a division by zero; the content keeps the same height as
  // above.
  const auto zero_aspect = output_fit(output_of(0, rect_quad(0, 0, wide, 1)), 1920, 1200);
  EXPECT_NEAR(zero_aspect.fit.content.y, 1080, 1e-9);
}

TEST(OutputPlacement, SelectsOverlappingEnabledSurfacesInLocalSpace) {
  auto surface = [](const char* id, NativeQuad quad, bool enabled) {
    NativeSurface s;
    s.id = id;
    s.outputTransform = quad;
    s.enabled = enabled;
    return s;
  };
  const OutputBox box = bounding_box(rect_quad(1, 0, 2, 1));
  // "touching" ends at x = 1, exactly where the box begins, and a shared edge is not an overlap.
  const std::vector<NativeSurface> surfaces = {surface("touching", rect_quad(0, 0, 1, 1), true),
                                               surface("inside", rect_quad(1.5, 0.5, 3, 2), true),
                                               surface("disabled", rect_quad(1, 0, 2, 1), false)};
  auto selected = select_output_surfaces(surfaces, box);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].id, "inside");
  // Local to the box, which starts at x = 1: 1.5 - 1 = 0.5.
  EXPECT_DOUBLE_EQ(selected[0].outputTransform.topLeft.x, 0.5);
  // Nothing overlaps: every enabled surface, never a disabled one.
  selected = select_output_surfaces(surfaces, bounding_box(rect_quad(10, 10, 11, 11)));
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].id, "touching");
  EXPECT_EQ(selected[1].id, "inside");
}

TEST(OutputPlacement, WarpMeshCoversTheQuadAndMapsTheSourceArea) {
  Scene scene;
  NativeSurface surface = scene.surfaces[0];
  surface.sourceUv = rect_quad(0.25, 0, 1.25, 1);
  surface.blend.enabled = true;
  surface.blend.gamma = 2.2;
  // In order: bottom length, enabled, gamma, position, top length. The vertices pack them
  // differently, as the expected array below shows.
  surface.blend.left = {0.1, true, 1.5, 0.05, 0.2};
  const auto placed = output_fit(scene.output, 64, 36);
  const auto vertices = surface_warp_vertices(surface, 64, 36, scene.output, placed.box, placed.fit);
  ASSERT_EQ(vertices.size(), kWarpMeshVertexCount);
  // The mesh starts at the top left corner of clip space and ends at the bottom right.
  EXPECT_FLOAT_EQ(vertices.front().position_tex[0], -1);
  EXPECT_FLOAT_EQ(vertices.front().position_tex[1], 1);
  EXPECT_FLOAT_EQ(vertices.front().position_tex[2], 0.25f);
  EXPECT_FLOAT_EQ(vertices.back().position_tex[0], 1);
  EXPECT_FLOAT_EQ(vertices.back().position_tex[1], -1);
  EXPECT_FLOAT_EQ(vertices.back().position_tex[2], 1.25f);  // beyond 1: drawn transparent
  EXPECT_FLOAT_EQ(vertices[7].world_gamma[2], 2.2f);
  EXPECT_FLOAT_EQ(vertices[7].world_gamma[3], -1.0f);  // output blend off
  // Packed as top length, bottom length, position, gamma.
  const std::array<float, 4> left = {0.2f, 0.1f, 0.05f, 1.5f};
  EXPECT_EQ(vertices[100].edges[0], left);
  // A gamma of -1 marks the edge as off, so the shader needs no separate flag.
  EXPECT_FLOAT_EQ(vertices[100].edges[1][3], -1.0f);  // a disabled edge
}

}  // namespace
}  // namespace qiro::compositor::testing
