/*
 * Renders small scenes through render_native_frame onto a headless surface and checks presents,
 * window shows, clip uploads and the pixels that come out. Each test fills a Scene with clips,
 * sequences and surfaces, then renders it one or more times. Renderer, probe and window keep their
 * state between the renders of a test, so counts add up and a sequence's picture can outlive the
 * frame that drew it. The order of the render calls is therefore part of what is tested.
 */
#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

class FrameRenderTest : public CompositorTest {
 protected:
  static constexpr int kWhite = 255;
  // (32, 18) is the middle of the 64 by 36 output, so this does not fit a renderer made with
  // another size.
  void expect_centre(std::vector<int> rgba) {
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(presented_rgba(), 32, 18), rgba));
  }
};

TEST_F(FrameRenderTest, PresentsAndShowsTheWindowOnceAfterTheFirstPresent) {
  Scene scene;
  // Luma 235 with both chroma values at the neutral 128 is white in video range, so it has to come
  // out as 255 in each channel.
  scene.set_frame(scene.add_clip("clip", 2, 2), solid_frame(2, 2, 235, 128, 128));
  render(scene);
  render(scene);
  EXPECT_EQ(probe->present_count, 2u);
  EXPECT_EQ(window->shows, 1);
  EXPECT_TRUE(renderer->first_present.shown());
  expect_centre({kWhite, kWhite, kWhite, 255});
  EXPECT_EQ(renderer->composition->sequence_textures.at("seq").texture.label(), "sequence_texture_seq");
}

TEST_F(FrameRenderTest, AcquireOutcomes) {
  Scene scene;
  // Each acquire takes the next queued error, so all three renders are refused. The timeout leaves
  // the configuration alone, while the other two configure the surface again.
  probe->next_acquire_errors = {gpu::SurfaceError::Timeout, gpu::SurfaceError::Outdated, gpu::SurfaceError::Lost};
  for (int i = 0; i < 3; ++i) render(scene);
  EXPECT_EQ(probe->present_count, 0u);
  EXPECT_EQ(probe->configure_count, 3u);  // creation, then outdated and lost
  EXPECT_EQ(probe->configuration->width, 64u);
  EXPECT_EQ(window->shows, 1) << "a window kept hidden is shown at its first refused frame, so it gets its size";
  probe->next_acquire_errors = {gpu::SurfaceError::OutOfMemory};
  // Called directly rather than through render, because the error result itself is checked. Unlike
  // the three refusals above, running out of memory ends the frame with an error.
  auto failed = render_native_frame(*renderer, scene.inputs());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "failed to acquire output surface: out of memory");
  // The failure leaves the renderer usable: the error queue is empty again and the next frame
  // presents.
  render(scene);
  EXPECT_EQ(probe->present_count, 1u);
}

TEST_F(FrameRenderTest, FirstFramesDrawWithWhatExistsLaterFramesHoldForMissingTextures) {
  Scene scene;
  scene.add_clip("video", 2, 2);  // no decoded frame yet
  render(scene);
  EXPECT_EQ(probe->present_count, 1u);  // nothing has content yet: drawn cleared
  expect_centre({0, 0, 0, 255});

  // A second sequence with content, then the first one is still waiting.
  scene.sequences.push_back({"other", 64, 36, 64, 36});
  NativeClip other;
  other.id = "other-clip";
  other.sequenceId = "other";
  other.width = other.height = 2;
  other.opacity = 1;
  other.transform = rect_quad(0, 0, scene.aspect(), 1);
  scene.clips.push_back(other);
  // Only "other" gets a picture; the clip of "seq" still has no decoded frame.
  scene.set_frame(other, solid_frame(2, 2, 235, 128, 128));
  render(scene);
  EXPECT_TRUE(renderer->composition->sequences_with_content.count("other"));
  // Taken after the render that gave "other" its content, so the check below concerns only the
  // frame that follows it.
  const auto presents = probe->present_count;
  render(scene);
  EXPECT_EQ(probe->present_count, presents);  // held: "seq" is blocked
  // A bake never holds.
  gpu::Texture target = make_texture(renderer->surface_configuration.format, 64, 36,
                                     gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc);
  auto baked = render_native_frame(*renderer, scene.inputs(BakeTarget{target, 64, 36}));
  ASSERT_TRUE(baked.ok()) << baked.error();
  EXPECT_EQ(probe->present_count, presents);
  // A present needs an acquire, so equal counts mean that the held frame stopped before acquiring
  // and that the bake did not touch the surface.
  EXPECT_EQ(probe->acquire_count, presents + 0u);
}

TEST_F(FrameRenderTest, SequenceWhoseClipsLackTexturesKeepsItsPicture) {
  Scene scene;
  scene.set_frame(scene.add_clip("first", 2, 2), solid_frame(2, 2, 235, 128, 128));
  render(scene);
  // With a new id and no frames, the clip is active but nothing can be drawn for it. The sequence
  // then keeps its old white picture instead of being cleared.
  scene.clips[0].id = "replacement";  // active, but without textures yet
  scene.frames.clear();
  render(scene);
  expect_centre({kWhite, kWhite, kWhite, 255});
  scene.clips.clear();  // no active clip: cleared every frame
  render(scene);
  expect_centre({0, 0, 0, 255});
  EXPECT_FALSE(renderer->composition->sequences_with_content.count("seq"));
}

TEST_F(FrameRenderTest, RenderSizeChangeReplacesTheSequenceTextureAndZeroSizeGivesOnePixel) {
  Scene scene;
  // A texture cannot have a zero side, so a render size of 0 is raised to 1.
  scene.sequences[0].renderWidth = 0;
  scene.sequences[0].renderHeight = 0;
  render(scene);
  EXPECT_EQ(renderer->composition->sequence_textures.at("seq").width, 1u);
  scene.sequences[0].renderWidth = 32;
  scene.sequences[0].renderHeight = 18;
  render(scene);
  EXPECT_EQ(renderer->composition->sequence_textures.at("seq").width, 32u);
  // The texture of a sequence that left the scene is dropped by the next render.
  scene.sequences.clear();
  render(scene);
  EXPECT_TRUE(renderer->composition->sequence_textures.empty());
}

TEST_F(FrameRenderTest, LaterSurfacesLieOverEarlierOnesAndFallbackAndMissingSequences) {
  Scene scene;
  scene.set_frame(scene.add_clip("white", 2, 2), solid_frame(2, 2, 235, 128, 128));
  scene.sequences.push_back({"red", 64, 36, 64, 36});
  // A copy of the white clip, so it has the same size and transform and differs only in id,
  // sequence and picture.
  NativeClip red = scene.clips[0];
  red.id = "red-clip";
  red.sequenceId = "red";
  scene.clips.push_back(red);
  scene.set_frame(red, solid_frame(2, 2, 63, 102, 240));
  NativeSurface over = scene.surfaces[0];
  over.id = "over";
  over.sourceSequenceId = "red";
  over.outputTransform = rect_quad(0, 0, scene.aspect() / 2, 1);  // left half
  scene.surfaces.push_back(over);
  // Pushed last and covering the whole canvas, so anything drawn for the unknown sequence would
  // lie over both sampled pixels.
  NativeSurface missing = scene.surfaces[0];
  missing.id = "missing";
  missing.sourceSequenceId = "no-such-sequence";
  scene.surfaces.push_back(missing);
  // Reset only after the copies above were made, so this one surface alone uses the fallback.
  scene.surfaces[0].sourceSequenceId.reset();  // draws the fallback "seq"
  render(scene);
  const auto rgba = presented_rgba();
  EXPECT_GT(pixel(rgba, 10, 18)[0], 200);
  EXPECT_LT(pixel(rgba, 10, 18)[1], 40);   // red over white on the left
  EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, 50, 18), {kWhite, kWhite, kWhite, 255}));
}

TEST_F(FrameRenderTest, SourceAreaBeyondTheSequenceIsTransparentBlack) {
  Scene scene;
  scene.set_frame(scene.add_clip("white", 2, 2), solid_frame(2, 2, 235, 128, 128));
  // u runs from 0 to 2 over 64 pixels: pixel 10 samples about 0.33, inside the sequence, and pixel
  // 50 about 1.58, outside it. Transparent there means that the opaque black underneath shows.
  scene.surfaces[0].sourceUv = rect_quad(0, 0, 2, 1);  // right half of the surface lies past u = 1
  render(scene);
  const auto rgba = presented_rgba();
  EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, 10, 18), {kWhite, kWhite, kWhite, 255}));
  EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, 50, 18), {0, 0, 0, 255}));
}

TEST_F(FrameRenderTest, PixelsTheFirstSurfaceLeavesUncoveredAreBlackAfterAFrameThatFilledThem) {
  // One pixel is 1 / 36 canvas units on the 36-pixel-high surface.
  const double px = 1.0 / 36;
  struct Case {
    const char* name;
    // A pixel is drawn when its centre is covered, and the centre of the outermost pixel lies 0.5
    // in from the edge. An inset of 0.4 therefore still covers it and 0.6 does not; a negative
    // inset reaches past the output.
    double inset;                // of the surface's every side, in pixels
    uint32_t surface_width = 64;  // wider than the output: bars left and right
    WindowSize fitted = {64, 36};  // the window size the frame is fitted to
    bool border_black;
  };
  // In the letterboxed case the picture is 64 of 80 pixels wide, which leaves bars of 8 on each
  // side. In the last case the fit has a scale of 9, so the inset of 1.2 / 36 is only 0.3 of a
  // window pixel but 1.2 pixels on the surface. Coverage judged in window pixels would wrongly
  // count the border as filled.
  const Case cases[] = {
      {"overscanned", -3, 64, {64, 36}, false},
      {"inset less than half a pixel keeps every pixel centre", 0.4, 64, {64, 36}, false},
      {"inset past the pixel centres", 0.6, 64, {64, 36}, true},
      {"letterboxed", 0, 80, {80, 36}, true},
      // Not resized yet: a fit whose pixels are four of the surface's.
      {"fitted to a smaller window", 1.2, 64, {16, 9}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_renderer({}, {c.surface_width, 36});
    Scene scene;
    scene.set_frame(scene.add_clip("white", 2, 2), solid_frame(2, 2, 235, 128, 128));
    // ASSERT_TRUE returns from the lambda only, so a failed frame is reported while the case runs
    // on.
    auto render_fitted_to = [&](WindowSize size) {
      FrameInputs inputs = scene.inputs();
      inputs.window_size = size;
      ASSERT_TRUE(render_native_frame(*renderer, inputs).ok());
    };
    // This frame paints every pixel white. If the next one neither covered nor cleared the border,
    // the leftover white would show up where black is expected.
    scene.surfaces[0].outputTransform = rect_quad(-1, -1, scene.aspect() + 1, 2);  // far past the target
    render_fitted_to({c.surface_width, 36});
    const double d = c.inset * px;
    scene.surfaces[0].outputTransform = rect_quad(d, d, scene.aspect() - d, 1 - d);
    render_fitted_to(c.fitted);
    const auto rgba = presented_rgba();
    const std::vector<int> border = c.border_black ? std::vector<int>{0, 0, 0, 255}
                                                   : std::vector<int>{kWhite, kWhite, kWhite, 255};
    // Opposite corners, so one check covers the top and left sides and the other the bottom and
    // right.
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, 0, 0, c.surface_width), border));
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, c.surface_width - 1, 35, c.surface_width), border));
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, c.surface_width / 2, 18, c.surface_width),
                                         {kWhite, kWhite, kWhite, 255}));
  }
}

TEST_F(FrameRenderTest, BakeDrawsIntoTheTargetWithoutAcquireOrShow) {
  Scene scene;
  scene.set_frame(scene.add_clip("white", 2, 2), solid_frame(2, 2, 235, 128, 128));
  // A render target must have the format its pipeline was built for, so the bake target takes the
  // surface's.
  gpu::Texture target = make_texture(renderer->surface_configuration.format, 64, 36,
                                     gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc);
  auto timings = render_native_frame(*renderer, scene.inputs(BakeTarget{target, 64, 36}));
  ASSERT_TRUE(timings.ok()) << timings.error();
  EXPECT_EQ(timings->uploaded_clips, 1u);
  EXPECT_EQ(probe->acquire_count, 0u);
  EXPECT_EQ(window->shows, 0);
  EXPECT_FALSE(renderer->first_present.shown());
  const auto pixels = read_back(target);
  // Row 18, column 32 of a 64-pixel-wide image with 4 bytes per pixel.
  EXPECT_TRUE(gpu::testing::near_pixel(&pixels[(18 * 64 + 32) * 4], {kWhite, kWhite, kWhite, 255}));
}

// Outputs of one tick on one composition: the first frame of the tick
// uploads and composes, the others warp what it left; a frame whose surface
// refused leaves that work to the next output.
TEST_F(FrameRenderTest, OutputsOfOneTickShareItsUploadAndCompositing) {
  gpu::Surface second_surface = instance->create_headless_surface({});
  auto second_probe = second_surface.headless_probe();
  // Passing the first renderer's composition makes both outputs use the same clip and sequence
  // textures, while each keeps its own surface.
  auto made = create_native_renderer_on_surface(std::make_shared<FakeWindow>(), {64, 36}, second_surface, *instance,
                                                device, queue, renderer->composition);
  ASSERT_TRUE(made.ok()) << made.error();
  std::unique_ptr<NativeRenderer> second = std::move(made.value());

  Scene scene;
  const NativeClip& clip = scene.add_clip("clip", 2, 2);
  // Returns the number of clips the frame uploaded. 99 cannot be a real count here, so a failed
  // frame also fails the caller's comparison.
  auto frame_of_tick = [&](NativeRenderer& r, uint64_t tick) {
    FrameInputs inputs = scene.inputs();
    inputs.tick = tick;
    auto timings = render_native_frame(r, inputs);
    EXPECT_TRUE(timings.ok()) << timings.error();
    return timings.ok() ? timings->uploaded_clips : 99u;
  };
  auto centre_of = [&](const gpu::HeadlessSurfaceProbe& p) { return pixel(p.presented_pixels, 32, 18); };

  scene.set_frame(clip, solid_frame(2, 2, 235, 128, 128));
  EXPECT_EQ(frame_of_tick(*renderer, 1), 1u);
  EXPECT_EQ(frame_of_tick(*second, 1), 0u);
  EXPECT_TRUE(gpu::testing::near_pixel(centre_of(*second_probe), {kWhite, kWhite, kWhite, 255}));

  // Tick 2: a new frame; the first output's surface times out before it composes.
  scene.set_frame(clip, solid_frame(2, 2, 16, 128, 128));
  probe->next_acquire_errors = {gpu::SurfaceError::Timeout};
  // The upload is counted although the acquire times out, so it is done before the surface is
  // asked for. The second output then has nothing to upload but still has to compose.
  EXPECT_EQ(frame_of_tick(*renderer, 2), 1u);
  EXPECT_EQ(frame_of_tick(*second, 2), 0u);
  EXPECT_TRUE(gpu::testing::near_pixel(centre_of(*second_probe), {0, 0, 0, 255}))
      << "the second output composed the tick's new frame";
  EXPECT_TRUE(gpu::testing::near_pixel(centre_of(*probe), {kWhite, kWhite, kWhite, 255}))
      << "the first output still shows what it presented last";

  // Frames of no tick share nothing.
  scene.set_frame(clip, solid_frame(2, 2, 235, 128, 128));
  // Tick 0 stands for no tick: both outputs upload the same unchanged frame again.
  EXPECT_EQ(frame_of_tick(*second, 0), 1u);
  EXPECT_EQ(frame_of_tick(*renderer, 0), 1u);
  EXPECT_TRUE(gpu::testing::near_pixel(centre_of(*probe), {kWhite, kWhite, kWhite, 255}));
  // Validation errors are gathered on the device, so this one check covers all the frames above.
  EXPECT_EQ(device.validation_report().count, 0u) << device.validation_report().last_message;
}

}  // namespace
}  // namespace qiro::compositor::testing
