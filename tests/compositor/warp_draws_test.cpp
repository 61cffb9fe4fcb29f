// The warp pass draws each surface with programs that leave out the fades
// its vertices switch off, and draws the cells no edge reaches without edge
// terms. Every pixel must stay what the full program draws in one pass.
#include <cstring>
#include <functional>

#include "native_engine/compositor/output_placement.h"
#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

// Takes the lengths as top, then bottom, while the struct is filled by position and begins with
// the bottom one. Reordering the struct's fields would silently swap values here.
NativeBlendEdge edge(double top_length, double bottom_length, double gamma, double position = 0) {
  return {bottom_length, true, gamma, position, top_length};
}

// One parameter of the suite: arrange changes the default scene before it is rendered and warped.
struct WarpCase {
  const char* name;
  std::function<void(Scene&)> arrange;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const WarpCase& c, std::ostream* out) { *out << c.name; }

class WarpDrawsTest : public CompositorTest, public ::testing::WithParamInterface<WarpCase> {
 protected:
  // The same 16:9 shape as the default output, so there are no bars; a mesh cell is 20 pixels wide
  // and 11.25 high.
  static constexpr uint32_t kTargetWidth = 320, kTargetHeight = 180;

  // The scene's one surface warped into a fresh target, either as the frame
  // renderer plans it (unblended onto the black when its triangles lie
  // apart) or as the full, blending program in one draw of the mesh.
  std::vector<uint8_t> warp(const Scene& scene, bool planned) {
    const PlacedOutput placed = output_fit(scene.output, kTargetWidth, kTargetHeight);
    const auto surfaces = select_output_surfaces(scene.surfaces, placed.box);
    auto vertices = surface_warp_vertices(surfaces.at(0), scene.width, scene.height, scene.output, placed.box, placed.fit);
    // The reference is the unsorted mesh in a single draw with the default WarpFades, which leaves
    // nothing out.
    WarpMesh mesh = planned ? plan_warp_draws(vertices) : WarpMesh{vertices, {{WarpFades{}, 0, kWarpMeshVertexCount}}};
    gpu::Texture target = make_texture(renderer->surface_configuration.format, kTargetWidth, kTargetHeight,
                                       gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc);
    gpu::Buffer buffer = device.create_buffer_init(
        {"main_vertex_buffer",
         {reinterpret_cast<const uint8_t*>(mesh.vertices.data()), mesh.vertices.size() * sizeof(SurfaceVertex)},
         gpu::BufferUsage::Vertex});
    gpu::CommandEncoder encoder = device.create_command_encoder({"warp test encoder"});
    {
      gpu::RenderPass pass = encoder.begin_render_pass(
          {"Warp and Edge Blend Pass",
           {{target.create_view(), std::nullopt, {gpu::LoadOp::clear_to({0, 0, 0, 1}), gpu::StoreOp::Store}}}});
      // The bind group exists only after a frame has been rendered, so render must run before
      // warp; otherwise at throws.
      pass.set_bind_group(0, renderer->composition->sequence_textures.at("seq").bind_group);
      pass.set_vertex_buffer(0, buffer);
      for (const WarpDraw& draw : mesh.draws) {
        // Without blending, the triangle drawn last would replace what lies under it, so a planned
        // mesh whose triangles overlap still needs the blending pipeline.
        pass.set_pipeline(warp_pipeline(*renderer, {draw.fades, planned && mesh.triangles_apart}));
        pass.draw(draw.first_vertex, draw.vertex_count);
      }
    }
    queue.submit({encoder.finish()});
    return read_back(target);
  }
};

TEST_P(WarpDrawsTest, PlannedDrawsGiveEveryPixelOfTheFullProgram) {
  Scene scene;
  // Bands make the picture vary, so a sample taken at the wrong place can change a pixel; a solid
  // frame would hide it.
  scene.set_frame(scene.add_clip("bands", scene.width, scene.height), banded_frame(scene.width, scene.height));
  GetParam().arrange(scene);
  render(scene);  // fills the sequence texture
  const auto planned = warp(scene, true);
  const auto full = warp(scene, false);
  // Guards the comparison below, which two empty read-backs would pass.
  ASSERT_EQ(planned.size(), size_t{kTargetWidth} * kTargetHeight * 4);
  // The match is exact: a rounding difference of one step in any of the 230,400 bytes fails.
  EXPECT_TRUE(planned == full);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, WarpDrawsTest,
    ::testing::Values(
        WarpCase{"NoBlend", [](Scene&) {}},
        WarpCase{"FourFeatheredEdges",
                 [](Scene& s) {
                   auto& blend = s.surfaces[0].blend;
                   blend.enabled = true;
                   blend.gamma = 2.2;
                   // 0.2 is about 1.8 cells of 1.78 / 16, and the 0.1 below is 1.6 cells of 1 /
                   // 16, so each feather ends inside its second column or row and the corners get
                   // two fades at once.
                   blend.left = blend.right = edge(0.2, 0.2, 2.2);
                   blend.top = blend.bottom = edge(0.1, 0.1, 2.2);
                 }},
        WarpCase{"TaperMovedLineAndOutputEdgesOnAWarpedQuad",
                 [](Scene& s) {
                   const double a = s.aspect();
                   // Corners run top left, top right, bottom right, bottom left.
                   s.surfaces[0].outputTransform = {{0.1, 0.05}, {a - 0.2, 0.1}, {a - 0.05, 0.95}, {0.15, 0.9}};
                   s.surfaces[0].sourceUv = {{0, 0}, {1, 0.05}, {1.05, 1}, {0, 1}};  // reaches past the sequence
                   auto& blend = s.surfaces[0].blend;
                   blend.enabled = true;
                   blend.gamma = 1.8;
                   // Tapered: the feather widens from 0.1 at the top to 0.4 at the bottom, so it
                   // reaches a different number of cells in each part of the mesh.
                   blend.left = edge(0.1, 0.4, 1.0);
                   blend.top = edge(0.15, 0.15, 2.2, 0.05);
                   // The output's own blend comes on top of the surface's, so both kinds of fade
                   // meet in one mesh.
                   s.output.blend.enabled = true;
                   s.output.blend.gamma = 2.2;
                   s.output.blend.right = edge(0.3, 0.3, 1.5);
                 }},
        WarpCase{"BlendOnWithEveryEdgeOff",
                 [](Scene& s) {
                   s.surfaces[0].blend.enabled = true;
                   s.surfaces[0].blend.gamma = 0.5;
                 }},
        WarpCase{"TwistedQuadDrawnWhole",
                 [](Scene& s) {
                   const double a = s.aspect();
                   // The two right corners are swapped, which makes the top and bottom sides
                   // cross.
                   s.surfaces[0].outputTransform = {{0, 0}, {a, 1}, {a, 0}, {0, 1}};  // the mesh folds over itself
                   auto& blend = s.surfaces[0].blend;
                   blend.enabled = true;
                   blend.gamma = 1.0;
                   blend.left = edge(0.3, 0.3, 1.0);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WarpDrawPlan, EachCellGetsTheEdgesThatReachItAndSwitchedOffFadesAreLeftOut) {
  Scene scene;
  auto& blend = scene.surfaces[0].blend;
  blend.enabled = true;
  blend.gamma = 2.2;
  // Cells are 1.78 / 16 wide and 1 / 16 high: each feather reaches one row or column.
  blend.left = blend.right = edge(0.1, 0.1, 2.2);
  blend.top = edge(0.05, 0.05, 2.2);
  blend.bottom = edge(0.05, 0.05, -1);  // enabled, but a gamma below 0 switches it off in the program
  // Shared by all the scenes below, which is possible because none of them changes the output.
  const auto placed = output_fit(scene.output, 64, 36);
  auto mesh_of = [&](const Scene& s) {
    return plan_warp_draws(surface_warp_vertices(s.surfaces[0], 64, 36, s.output, placed.box, placed.fit));
  };
  // Counts the cells drawn with exactly this set of edges, at 6 vertices, or two triangles, per
  // cell, and gives 0 if there is no such draw. Bit 0 is the left edge, bit 1 the right and bit 2
  // the top.
  auto cells_with = [](const WarpMesh& mesh, uint8_t edges) {
    for (const WarpDraw& d : mesh.draws)
      if (d.fades == WarpFades{true, edges, false, 0}) return d.vertex_count / 6;
    return 0u;
  };

  const WarpMesh split = mesh_of(scene);
  // One draw for each set of edges that occurs: none, left, right, top and the two top corners.
  // Their cells add up to 210 + 15 + 15 + 14 + 1 + 1 = 256, the whole 16 by 16 mesh. The
  // switched-off bottom edge adds no set of its own.
  EXPECT_EQ(split.draws.size(), 6u);
  EXPECT_EQ(cells_with(split, 0b0000), 14u * 15);  // no edge reaches the inner cells
  EXPECT_EQ(cells_with(split, 0b0001), 15u);       // left column below the top row
  EXPECT_EQ(cells_with(split, 0b0010), 15u);
  EXPECT_EQ(cells_with(split, 0b0100), 14u);       // top row between the corners
  EXPECT_EQ(cells_with(split, 0b0101), 1u);        // top-left corner
  EXPECT_EQ(cells_with(split, 0b0110), 1u);
  // The draws must follow one another without gap or overlap, so that each vertex is drawn exactly
  // once.
  uint32_t next = 0;
  for (const WarpDraw& d : split.draws) {
    EXPECT_EQ(d.first_vertex, next);
    next += d.vertex_count;
  }
  EXPECT_EQ(next, kWarpMeshVertexCount);
  EXPECT_EQ(split.vertices.size(), kWarpMeshVertexCount);

  Scene twisted = scene;
  const double a = scene.aspect();
  twisted.surfaces[0].outputTransform = {{0, 0}, {a, 1}, {a, 0}, {0, 1}};
  const WarpMesh whole = mesh_of(twisted);
  // Where triangles overlap, their order decides the pixel, so the cells cannot be sorted by edge.
  // One draw then has to carry each edge that is on: left, right and top, but still not the
  // bottom.
  ASSERT_EQ(whole.draws.size(), 1u);
  EXPECT_EQ(whole.draws[0].fades, (WarpFades{true, 0b0111, false, 0}));
  EXPECT_EQ(whole.draws[0].vertex_count, kWarpMeshVertexCount);
  const auto in_order = surface_warp_vertices(twisted.surfaces[0], 64, 36, twisted.output, placed.box, placed.fit);
  // Equal sizes are required first, because memcmp reads the same number of bytes from both
  // arrays.
  ASSERT_EQ(whole.vertices.size(), in_order.size());
  EXPECT_EQ(std::memcmp(whole.vertices.data(), in_order.data(), in_order.size() * sizeof(SurfaceVertex)), 0);

  // The default scene has no blending, so a single draw without any fade covers it.
  const WarpMesh unblended = mesh_of(Scene{});
  ASSERT_EQ(unblended.draws.size(), 1u);
  EXPECT_EQ(unblended.draws[0].fades, (WarpFades{false, 0, false, 0}));
}

}  // namespace
}  // namespace qiro::compositor::testing
