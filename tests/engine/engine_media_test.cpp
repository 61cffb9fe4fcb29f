// The engine with its real decoders and compositor on llvmpipe, rendering
// into headless surfaces: index-pattern clips show the exact frames asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "native_engine/bake_frame.h"
#include "native_engine/bake_readback.h"
#include "native_engine/frame_index.h"
#include "native_engine/native_engine.h"
#include "native_engine/render_tick.h"
#include "tests/compositor/stub_window.h"
#include "tests/decoders/test_media.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/headless_services.h"
#include "tests/gpu/gpu_fixture.h"

namespace qiro::engine_testing {
namespace {

using test_media::kHeight;
using test_media::kWidth;

NativeQuad rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

NativeEdgeBlend no_blend() {
  NativeEdgeBlend blend;
  blend.gamma = 1.0;
  return blend;
}

constexpr double kAspect = double(kWidth) / kHeight;

// A sequence of the clip's size holding the HAP clip, and a surface showing
// it at canvas x = `at` .. `at` + aspect.
void add_sequence_with_clip(NativeTimelineState& state, const std::string& id, double source_in, double at) {
  state.sequences.push_back({id, kWidth, kHeight, kWidth, kHeight});
  NativeClip clip = test_media::clip_of(test_media::Kind::Hap);
  clip.id = id + ":clip";
  clip.sequenceId = id;
  clip.sourceIn = source_in;
  clip.duration = 100;
  clip.transform = rect(0, 0, kAspect, 1);
  state.clips.push_back(clip);
  NativeSurface surface;
  surface.id = id + ":surface";
  surface.sourceSequenceId = id;
  surface.sourceUv = rect(0, 0, 1, 1);
  surface.outputTransform = rect(at, 0, at + kAspect, 1);
  surface.blend = no_blend();
  surface.enabled = true;
  state.surfaces.push_back(surface);
}

NativeOutput output_at(const std::string& id, const std::string& display, double at) {
  NativeOutput output;
  output.id = id;
  output.displayId = display;
  output.aspectRatio = kAspect;
  output.transform = rect(at, 0, at + kAspect, 1);
  output.blend = no_blend();
  output.enabled = true;
  return output;
}

// The index the presented picture shows: eight black or white blocks.
std::optional<int> presented_index(const gpu::HeadlessSurfaceProbe& probe) {
  if (probe.presented_pixels.size() != size_t{kWidth} * kHeight * 4) return std::nullopt;
  int index = 0;
  for (uint32_t block = 0; block < 8; ++block) {
    const uint8_t red = probe.presented_pixels[(size_t{kHeight / 2} * kWidth + block * 32 + 16) * 4];
    if (red > 60 && red < 195) return std::nullopt;
    index = (index << 1) | (red >= 195 ? 1 : 0);
  }
  return index;
}

class EngineMediaTest : public gpu::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    auto owned = std::make_unique<HeadlessServices>(*instance, device, queue);
    services = owned.get();
    engine.emplace(std::move(owned), diagnostics, 256ULL << 20, EngineClock::now());
  }
  void TearDown() override {
    engine.reset();
    GpuTest::TearDown();
  }

  void install(const std::string& label) {
    auto window = std::make_shared<compositor::testing::StubWindow>(label, windows_made++,
                                                                    webview::PhysicalSize{kWidth, kHeight});
    ASSERT_TRUE(install_window_renderer(*engine, renderer_windows, label, window, std::nullopt, {kWidth, kHeight}));
  }

  // Ticks until the renderer's picture shows `index`; the decoder works meanwhile.
  ::testing::AssertionResult shows(const std::string& label, int index) {
    std::optional<int> seen;
    for (int pass = 0; pass < 2000; ++pass) {
      if (auto ticked = native_render_tick(*engine, {}); !ticked) return ::testing::AssertionFailure() << ticked.error();
      seen = presented_index(*services->probes.at(label));
      if (seen == index) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(5ms);
    }
    return ::testing::AssertionFailure() << label << " shows " << (seen ? std::to_string(*seen) : "nothing readable")
                                         << ", wanted " << index;
  }

  DiagnosticsHandle diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  RendererWindows renderer_windows;
  HeadlessServices* services = nullptr;
  std::optional<NativeEngine> engine;
  uint64_t windows_made = 1;
};

TEST_F(EngineMediaTest, AHapClipShowsTheExactFrameOfEachPausedTime) {
  const std::string label = "projection-output-0-0-256x64";
  install(label);
  NativeTimelineState state = empty_native_timeline();
  add_sequence_with_clip(state, "seq", 0.0, 0.0);
  state.fallbackSequenceId = "seq";
  state.outputs.push_back(output_at("out", "0:0:256x64", 0.0));
  for (int frame : {0, 17, 45, 89, 3}) {
    SCOPED_TRACE(frame);
    state.currentTime = frame / test_media::kFps;
    apply_native_timeline(*engine, state);
    EXPECT_TRUE(shows(label, frame));
  }
  EXPECT_EQ(device.validation_report().count, 0u) << device.validation_report().last_message;
}

// The editor's stream while playing: the window's picture follows the
// clock, jumps with a seek and stays once paused. The test drives the
// engine's clock a frame at a time and lets the decoder catch up at each
// step, so a busy machine only makes it take longer.
TEST_F(EngineMediaTest, APlayingWindowFollowsTheClockASeekAndAPause) {
  const std::string label = "projection-output-0-0-256x64";
  install(label);
  NativeTimelineState state = empty_native_timeline();
  add_sequence_with_clip(state, "seq", 0.0, 0.0);
  state.fallbackSequenceId = "seq";
  state.outputs.push_back(output_at("out", "0:0:256x64", 0.0));
  EngineClock::time_point clock = EngineClock::now();
  const auto one_frame = std::chrono::duration_cast<EngineClock::duration>(std::chrono::duration<double>(1 / test_media::kFps));
  auto play_from = [&](int frame, bool playing) {
    state.currentTime = frame / test_media::kFps;
    state.isPlaying = playing;
    ++state.syncRevision;
    apply_native_timeline(*engine, state, clock);
  };
  // Passes at the clock's time until the picture shows the frame of the
  // engine's playhead; answers the index shown then, or what it showed last.
  auto caught_up = [&]() -> std::optional<int> {
    std::optional<int> seen;
    for (int pass = 0; pass < 6000; ++pass) {
      EXPECT_TRUE(native_render_tick(*engine, {}, clock).ok());
      seen = presented_index(*services->probes.at(label));
      if (seen == frame_index_at(engine->live.timeline.currentTime, test_media::kFps)) return seen;
      std::this_thread::sleep_for(5ms);
    }
    return seen;
  };
  // `frames` steps of the clock, the picture shown at each.
  auto shown_over = [&](int frames) {
    std::vector<std::optional<int>> seen;
    for (int i = 0; i < frames; ++i) {
      clock += one_frame;
      seen.push_back(caught_up());
    }
    return seen;
  };
  auto frames_from = [](int first, int count) {
    std::vector<std::optional<int>> frames;
    for (int i = 0; i < count; ++i) frames.push_back(first + i);
    return frames;
  };

  play_from(10, true);
  EXPECT_EQ(caught_up(), 10);
  EXPECT_EQ(shown_over(30), frames_from(11, 30)) << "a second of playback, frame by frame";

  play_from(60, true);  // a seek while playing
  EXPECT_EQ(caught_up(), 60) << "the seek's frame first";
  EXPECT_EQ(shown_over(5), frames_from(61, 5)) << "and on from there";

  play_from(30, false);
  EXPECT_EQ(caught_up(), 30);
  EXPECT_EQ(shown_over(9), std::vector<std::optional<int>>(9, 30)) << "paused: the picture stays";
}

TEST_F(EngineMediaTest, TwoOutputsShowTheirOwnSurfaces) {
  install("projection-output-0-0-256x64");
  install("projection-output-256-0-256x64");
  NativeTimelineState state = empty_native_timeline();
  add_sequence_with_clip(state, "left", 10 / test_media::kFps, 0.0);
  add_sequence_with_clip(state, "right", 50 / test_media::kFps, kAspect);
  state.fallbackSequenceId = "left";
  state.outputs.push_back(output_at("left-out", "0:0:256x64", 0.0));
  state.outputs.push_back(output_at("right-out", "256:0:256x64", kAspect));
  state.currentTime = 1 / test_media::kFps;
  apply_native_timeline(*engine, state);
  EXPECT_TRUE(shows("projection-output-0-0-256x64", 11));
  EXPECT_TRUE(shows("projection-output-256-0-256x64", 51));
  EXPECT_EQ(engine->live.decoders.size(), 2u);
}

// Both windows show one sequence drawn once a tick; closing the window
// whose frame composes it leaves the other one drawing, from textures that
// were never its own alone.
TEST_F(EngineMediaTest, ClosingOneOfTwoWindowsLeavesTheOtherRendering) {
  const std::string first = "projection-output-0-0-256x64", second = "projection-output-256-0-256x64";
  install(first);
  install(second);
  NativeTimelineState state = empty_native_timeline();
  add_sequence_with_clip(state, "seq", 0.0, 0.0);
  state.fallbackSequenceId = "seq";
  state.outputs.push_back(output_at("a", "0:0:256x64", 0.0));
  state.outputs.push_back(output_at("b", "256:0:256x64", 0.0));
  state.currentTime = 17 / test_media::kFps;
  apply_native_timeline(*engine, state);
  EXPECT_TRUE(shows(first, 17));
  EXPECT_TRUE(shows(second, 17));

  engine->renderers.erase(first);
  for (int frame : {45, 3}) {
    state.currentTime = frame / test_media::kFps;
    apply_native_timeline(*engine, state);
    EXPECT_TRUE(shows(second, frame));
  }
  install(first);  // opened again: it joins what the other one shows
  EXPECT_TRUE(shows(first, 3));
  EXPECT_EQ(device.validation_report().count, 0u) << device.validation_report().last_message;
}

TEST_F(EngineMediaTest, ABakeFrameReadsBackTightRgbaRowsFromABgraTarget) {
  EXPECT_EQ(padded_row_bytes(1920), 7680u);
  EXPECT_EQ(padded_row_bytes(1000), 4096u);
  auto main = std::make_shared<compositor::testing::StubWindow>("main", 99, webview::PhysicalSize{640, 360});
  ASSERT_TRUE(install_bake_renderer(*engine, main, {640, 360}));
  ASSERT_EQ(engine->renderers.at(kBakeRendererLabel)->surface_configuration.format, gpu::TextureFormat::Bgra8Unorm);

  // A pure red title (BT.709 limited range) over the whole output; 1000
  // wide, so every read-back row carries 96 bytes of padding.
  NativeTimelineState state = empty_native_timeline();
  state.sequences.push_back({"seq", 1000, 250, 1000, 250});
  state.fallbackSequenceId = "seq";
  NativeClip red;
  red.id = "seq:red";
  red.sequenceId = "seq";
  red.duration = 10;
  red.opacity = 1;
  red.width = 4;
  red.height = 2;
  red.staticFrameBase64 = "Pz8/Pz8/Pz9mZvDw";  // Y 63 x 8, U 102 x 2, V 240 x 2
  red.transform = rect(0, 0, 4, 1);
  state.clips.push_back(red);
  NativeSurface surface;
  surface.id = "surface";
  surface.sourceSequenceId = "seq";
  surface.sourceUv = rect(0, 0, 1, 1);
  surface.outputTransform = rect(0, 0, 4, 1);
  surface.blend = no_blend();
  surface.enabled = true;
  state.surfaces.push_back(surface);
  NativeOutput output = output_at("out", "0:0:1000x250", 0.0);
  output.aspectRatio = 4;
  output.transform = rect(0, 0, 4, 1);
  state.outputs.push_back(output);
  apply_native_timeline(*engine, state);

  auto frame = render_bake_frame(*engine, {}, "bake", "out", 1000, 250, 0, 0.0);
  ASSERT_TRUE(frame.ok()) << frame.error();
  ASSERT_EQ(frame->size(), 1000u * 250 * 4);
  for (size_t pixel : {size_t{0}, size_t{999}, size_t{1000}, size_t{125 * 1000 + 500}, size_t{250 * 1000 - 1}}) {
    SCOPED_TRACE(pixel);
    const uint8_t* rgba = frame->data() + pixel * 4;
    EXPECT_GE(rgba[0], 250);
    EXPECT_LE(rgba[1], 5);
    EXPECT_LE(rgba[2], 5);
    EXPECT_EQ(rgba[3], 255);
  }
  EXPECT_EQ(device.validation_report().count, 0u) << device.validation_report().last_message;
}

}  // namespace
}  // namespace qiro::engine_testing
