/*
 * Checks how a renderer is created on a surface and resized afterwards. Creation picks a format
 * and an alpha mode from the surface's capability lists, and an empty list becomes an error text
 * instead of a configuration. The fixture tests read the result through the headless probe, which
 * holds the current configuration and counts how often one was set.
 */
#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

using gpu::CompositeAlphaMode;
using gpu::TextureFormat;

TEST(SurfaceChoice, FormatSkipsSrgbUnlessEverythingIsSrgb) {
  EXPECT_EQ(choose_surface_format({TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm}), TextureFormat::Bgra8Unorm);
  // Compressed sRGB formats are skipped as well, although the only other format comes last.
  EXPECT_EQ(choose_surface_format({TextureFormat::Astc8x8UnormSrgb, TextureFormat::Etc2Rgba8UnormSrgb,
                                   TextureFormat::Rgba16Float}),
            TextureFormat::Rgba16Float);
  // With nothing but sRGB on offer, the first entry is taken.
  EXPECT_EQ(choose_surface_format({TextureFormat::Rgba8UnormSrgb, TextureFormat::Bc7RgbaUnormSrgb}),
            TextureFormat::Rgba8UnormSrgb);
  EXPECT_EQ(choose_surface_format({}), std::nullopt);
}

// The choice follows a fixed ranking, not the order of the list: in the first two cases the winner
// is listed last.
TEST(SurfaceChoice, AlphaModeOrderOfPreference) {
  EXPECT_EQ(choose_alpha_mode({CompositeAlphaMode::Inherit, CompositeAlphaMode::PostMultiplied}),
            CompositeAlphaMode::PostMultiplied);
  EXPECT_EQ(choose_alpha_mode({CompositeAlphaMode::PreMultiplied, CompositeAlphaMode::Inherit, CompositeAlphaMode::Opaque}),
            CompositeAlphaMode::Opaque);
  EXPECT_EQ(choose_alpha_mode({CompositeAlphaMode::Auto}), CompositeAlphaMode::Auto);
  EXPECT_EQ(choose_alpha_mode({}), std::nullopt);
}

class RendererCreationTest : public CompositorTest {};

TEST_F(RendererCreationTest, ConfiguresTheChosenFormatWithFifoAndLabelsEveryPipeline) {
  // Each list begins with an entry that must not be chosen, so simply taking the first one would
  // fail the checks below.
  make_renderer({{TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm}, {gpu::PresentMode::Immediate, gpu::PresentMode::Fifo},
                 {CompositeAlphaMode::Inherit, CompositeAlphaMode::PostMultiplied}});
  ASSERT_TRUE(probe->configuration.has_value());
  const auto& c = *probe->configuration;
  EXPECT_EQ(c.format, TextureFormat::Bgra8Unorm);
  EXPECT_EQ(c.alpha_mode, CompositeAlphaMode::PostMultiplied);
  EXPECT_EQ(c.present_mode, gpu::PresentMode::Fifo);
  EXPECT_EQ(c.desired_maximum_frame_latency, 2u);
  EXPECT_EQ(c.width, 64u);
  EXPECT_EQ(c.height, 36u);
  // The default WarpProgram is the full warp, and its pipeline has to exist as soon as the
  // renderer does.
  ASSERT_TRUE(renderer->warp_pipelines.contains(WarpProgram{}));
  const gpu::RenderPipeline& full_warp = renderer->warp_pipelines.at(WarpProgram{});
  EXPECT_EQ(full_warp.label(), "Render Pipeline");
  EXPECT_EQ(renderer->composition->yuv_pipeline.label(), "Compositor YUV Pipeline");
  EXPECT_EQ(renderer->composition->yuva_pipeline.label(), "Compositor YUVA Pipeline");
  EXPECT_EQ(renderer->composition->yuva_bind_group_layout.label(), "compositor_yuva_bind_group_layout");
  EXPECT_TRUE(full_warp.valid() && renderer->composition->yuv_pipeline.valid() && renderer->composition->yuva_pipeline.valid());
  EXPECT_EQ(renderer->readback_slots.size(), 3u);
  EXPECT_FALSE(renderer->first_present.shown());
}

TEST_F(RendererCreationTest, EmptyCapabilityListsFailWithAText) {
  gpu::Surface surface = instance->create_headless_surface({{}, {gpu::PresentMode::Fifo}, {CompositeAlphaMode::Opaque}});
  auto created = create_native_renderer_on_surface(window, {64, 36}, surface, *instance, device, queue);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "failed to configure surface: the surface offers no texture format");
  // Formats and present modes are filled this time, so only the missing alpha mode can cause the
  // failure.
  surface = instance->create_headless_surface({{TextureFormat::Rgba8Unorm}, {gpu::PresentMode::Fifo}, {}});
  created = create_native_renderer_on_surface(window, {64, 36}, surface, *instance, device, queue);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "failed to configure surface: the surface offers no alpha mode");
}

TEST_F(RendererCreationTest, SurfaceCreationFailureHidesTheLayerAgain) {
  // The test's instance is surfaceless: no window surface can be made on it.
  auto created = create_native_renderer(window, {":0", 1}, {64, 36}, *instance, device, queue);
  ASSERT_FALSE(created.ok());
  // rfind with position 0 tests for a prefix; the reason that follows it is not fixed here.
  EXPECT_EQ(created.error().rfind("failed to create surface: ", 0), 0u);
  // The native layer is switched on before the surface is created and must be switched off again
  // when that fails, or the window would be left with a layer nobody draws to.
  EXPECT_EQ(window->native_layer_calls, (std::vector<bool>{true, false}));
}

TEST_F(RendererCreationTest, ResizeRules) {
  // A surface cannot be configured with a zero side, so creation raises both to 1.
  make_renderer({}, {0, 0});
  EXPECT_EQ(probe->configuration->width, 1u);
  EXPECT_EQ(probe->configuration->height, 1u);
  EXPECT_EQ(probe->configure_count, 1u);
  resize_surface(*renderer, 0, 0);
  resize_surface(*renderer, 1, 1);
  EXPECT_EQ(probe->configure_count, 1u);  // zero and the same size change nothing
  // A copy taken before the resize, so the comparison below proves that format, modes and latency
  // stay as they were.
  const auto before = *probe->configuration;
  resize_surface(*renderer, 128, 72);
  EXPECT_EQ(probe->configure_count, 2u);
  auto expected = before;
  expected.width = 128;
  expected.height = 72;
  EXPECT_EQ(*probe->configuration, expected);
  // The renderer's own copy must match what the surface was given, since later code reads the
  // format from it.
  EXPECT_EQ(renderer->surface_configuration, expected);
}

}  // namespace
}  // namespace qiro::compositor::testing
