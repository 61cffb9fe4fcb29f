// Exact bake frames with scripted decoders and a recording compositor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "native_engine/bake_frame.h"
#include "tests/compositor/stub_window.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/storm_emitter.h"

namespace qiro::engine_testing {
namespace {

// Used both as the stub window's label and as the key in engine.renderers, so tests can tell by
// name which renderer drew.
constexpr const char* kWindowLabel = "projection-output-0-0-1920x1080";
constexpr const char* kFolder = "/cache/output-bakes/project/out";

// Gives each test a fresh engine with one output window of 1920x1080. Decoders and renderers are
// scripted, and what they are asked to do is written to record, so the tests compare calls and not
// pictures. The bake renderer is left out of SetUp because one test needs an engine without it.
class BakeFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto renderer = std::make_unique<compositor::NativeRenderer>();
    renderer->window = std::make_shared<compositor::testing::StubWindow>(kWindowLabel, 1, webview::PhysicalSize{1920, 1080});
    engine.renderers[kWindowLabel] = std::move(renderer);
  }

  // Returns void because ASSERT_TRUE leaves the function with a plain return.
  void install_bake_renderer_on_main() {
    auto main = std::make_shared<compositor::testing::StubWindow>("main", 9, webview::PhysicalSize{1280, 800});
    ASSERT_TRUE(install_bake_renderer(engine, main, {1280, 800}).ok());
  }

  // Asks for one frame at a small default size of 8 by 4. Without a state, the frame uses the bake
  // scene's latest one, or the engine's live timeline if no scene was begun for the folder.
  Result<std::vector<uint8_t>> bake(int64_t index, double time, std::optional<NativeTimelineState> state = std::nullopt,
                                    const std::string& output = "out", uint32_t width = 8, uint32_t height = 4) {
    return render_bake_frame(engine, {}, kFolder, output, width, height, index, time, std::move(state));
  }

  // Declared before engine because members are built in this order and the engine is made from
  // both record and diagnostics.
  std::shared_ptr<ServicesRecord> record = std::make_shared<ServicesRecord>();
  DiagnosticsHandle diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  NativeEngine engine = make_recording_engine(record, diagnostics);
};

TEST_F(BakeFrameTest, RefusedTokensAndTargetsAnswerTheirTexts) {
  apply_native_timeline(engine, timeline_of({video_clip("a", "/a.mov", 0, 10)}));
  // NaN and both infinities are tried apart because no single comparison with a bound catches all
  // three.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    int64_t index;
    double time;
    const char* output;
    uint32_t width;
    const char* error;
  } cases[] = {
      {0, nan, "out", 8, "invalid native bake frame token"},
      {0, inf, "out", 8, "invalid native bake frame token"},
      {0, -inf, "out", 8, "invalid native bake frame token"},
      {-1, 0.5, "out", 8, "invalid native bake frame token"},
      {0, 0.5, "elsewhere", 8, "native bake did not render an output frame"},
      {0, 0.5, "out", 0, "native bake target size must be greater than zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto frame = bake(c.index, c.time, std::nullopt, c.output, c.width);
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error(), c.error);
    // Checked after each refusal, since a request left behind would turn the next ordinary tick
    // into a bake tick.
    EXPECT_FALSE(engine.bake_request) << "the request lives for one tick";
  }
  // A disabled output with the id is no bake target either.
  NativeTimelineState disabled = timeline_of({});
  disabled.outputs = {output_on("out", "0:0:1920x1080", false)};
  EXPECT_EQ(bake(0, 0, disabled).error(), "native bake did not render an output frame");
  EXPECT_TRUE(record->frames_drawn().empty()) << "nor does a bake tick draw into the windows";
}

// An emitter at the inspector's limits: the bake hands the encoder the same
// picture however long the tick takes, here with a clock on which every
// frame is long overdue.
TEST_F(BakeFrameTest, AParticleBakeFrameDoesNotDependOnTheTicksTime) {
  install_bake_renderer_on_main();
  NativeClip storm = video_clip("storm", "", 0, 100, 0, NativeAlphaMode::Straight);
  // A particle clip has no video file, hence the empty path; its picture is produced by the
  // emitter.
  storm.isVideo = false;
  storm.width = 1920;
  storm.height = 1080;
  storm.particle = engine_testing::storm_emitter("softSprites");
  NativeTimelineState state = timeline_of({storm});

  auto particle_frame_of_bake = [&] {
    // Frame 900 at 30 seconds gives the particles a long history to work through, which is where a
    // time limit would show.
    auto frame = bake(900, 30.0, state, "out", 16, 9);
    EXPECT_TRUE(frame.ok()) << frame.error();
    const DrawnFrame drawn = record->frames_drawn().back();
    EXPECT_TRUE(drawn.bake);
    // Takes the picture handed to the renderer for this clip, before any compositing.
    return drawn.frames.at("storm").first;
  };
  const DecodedFrame quiet = particle_frame_of_bake();
  const EngineClock::time_point long_ago = EngineClock::now() - std::chrono::hours(1);
  // The second bake sees a clock that stands an hour in the past, while the index, time and state
  // are the same as in the first.
  engine.stopwatch = [long_ago] { return long_ago; };
  const DecodedFrame overdue = particle_frame_of_bake();
  // The sizes must match first, because std::equal below reads as many bytes from the second
  // picture as the first one has.
  ASSERT_EQ(quiet->size(), overdue->size());
  EXPECT_TRUE(std::equal(quiet->data(), quiet->data() + quiet->size(), overdue->data()));
}

// A clip the show has but this machine cannot decode for the bake (too
// large for its device, past its budget, without a file) stops the bake
// with its reason, rather than bake a file without it.
TEST_F(BakeFrameTest, AClipLeftOutStopsTheBakeAndSaysWhy) {
  NativeClip huge = video_clip("huge", "/huge.mov", 0, 10);
  // Far beyond the 16384 texture limit named in the expected error; the budget of 1 GiB in that
  // row is not what stops it.
  huge.width = 65535;
  NativeClip nameless = video_clip("nameless", "", 0, 10);
  NativeClip second = video_clip("second", "/second.mov", 0, 10);
  struct Case {
    std::vector<NativeClip> clips;
    uint64_t budget;
    const char* error;
  } cases[] = {
      {{huge}, 1ULL << 30, "native bake cannot render clip huge: 65535 x 4 is beyond the device's texture limit of 16384"},
      {{nameless}, 1ULL << 30, "native bake cannot render clip nameless: the clip names no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    engine.cache_budget = c.budget;
    EXPECT_EQ(bake(0, 0.5, timeline_of(c.clips)).error(), c.error);
    EXPECT_FALSE(engine.bake_request);
  }
  // Two sources where the budget holds the frames of one.
  engine.cache_budget = frame_byte_size_of(8, 4, false);
  // Both clips are active at 0.5 seconds and need a decoder each, but the budget was just set to
  // the bytes of a single 8 by 4 frame.
  const auto over = bake(0, 0.5, timeline_of({video_clip("first", "/first.mov", 0, 10), second}));
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.error().find("no decoder is left within the decoder cache budget"), std::string::npos) << over.error();
}

TEST_F(BakeFrameTest, TheBakeRendererAloneDrawsBakeFramesAndOnlyThen) {
  install_bake_renderer_on_main();
  install_bake_renderer_on_main();  // kept, not made again
  // The second install must find the first renderer and leave it, so just one is recorded.
  EXPECT_EQ(record->made_bake_renderers, std::vector<std::string>{"main"});
  apply_native_timeline(engine, timeline_of({video_clip("a", "/a.mov", 0, 10)}));

  // An ordinary tick with a bake renderer present: the output window draws and the bake renderer
  // stays idle.
  ASSERT_TRUE(native_render_tick(engine, {}).ok());
  auto drawn = record->frames_drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].renderer, kWindowLabel) << "render-loop passes leave the bake renderer alone";

  auto frame = bake(3, 0.1);
  ASSERT_TRUE(frame.ok()) << frame.error();
  // 8 by 4 pixels at four bytes each, 128 bytes in all.
  EXPECT_EQ(frame->size(), 8u * 4 * 4);
  drawn = record->frames_drawn();
  ASSERT_EQ(drawn.size(), 2u) << "output windows present nothing in a bake tick";
  EXPECT_EQ(drawn[1].renderer, "main");
  EXPECT_TRUE(drawn[1].bake);
  EXPECT_FALSE(drawn[1].late);
  // The bake draws at the requested size, not at the 1280 by 800 of the window it was installed
  // on.
  EXPECT_EQ(drawn[1].window_size.width, 8u);
  EXPECT_FALSE(engine.live.timeline.bakeMode) << "the editor's timeline is not the bake's";
  EXPECT_FALSE(engine.live.timeline.bakeFrameIndex);
}

// The fallback: with no bake renderer installed, the output window's renderer does the bake draw,
// and the frame is still marked as a bake.
TEST_F(BakeFrameTest, WithoutABakeRendererAWindowRendererDrawsTheBakeOutput) {
  apply_native_timeline(engine, timeline_of({video_clip("a", "/a.mov", 0, 10)}));
  auto frame = bake(0, 0.0);
  ASSERT_TRUE(frame.ok()) << frame.error();
  auto drawn = record->frames_drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].renderer, kWindowLabel);
  EXPECT_TRUE(drawn[0].bake);
}

TEST_F(BakeFrameTest, EachFrameRendersItsOwnStateAndEditorUpdatesNeverReplaceTheBakes) {
  install_bake_renderer_on_main();
  // fading covers seconds 0 to 1 and later covers 1 to 2, so the frame time alone decides which is
  // active.
  NativeClip fading = video_clip("fading", "/a.mov", 0, 1);
  NativeClip later = video_clip("later", "/b.mov", 1, 1);
  // The scene starts without the second clip, so the state passed with a later frame has to
  // replace it.
  begin_bake_scene(engine, kFolder, timeline_of({fading}));

  // The front end's state for each frame: a clip that starts mid-bake and
  // an opacity that changes.
  fading.opacity = 0.25f;
  ASSERT_TRUE(bake(15, 0.5, timeline_of({fading, later})).ok());
  EXPECT_EQ(record->frames_drawn().back().active_clip_ids, std::vector<std::string>{"fading"});
  // Read from the stored scene, which shows that a state passed with a frame is kept for the
  // frames after it.
  EXPECT_FLOAT_EQ(engine.bakes.at(kFolder).timeline.clips[0].opacity, 0.25f);

  // The editor sends its own timeline between frames; the bake goes on
  // from its latest state.
  apply_native_timeline(engine, timeline_of({video_clip("editor", "/c.mov", 0, 10)}, 4.0, true));
  ASSERT_TRUE(native_render_tick(engine, {}).ok());
  EXPECT_EQ(record->frames_drawn().back().active_clip_ids, std::vector<std::string>{"editor"});
  // No state is passed. At 1.5 seconds the bake must draw later from its own scene, although the
  // editor's timeline was the last one applied.
  ASSERT_TRUE(bake(45, 1.5).ok());
  EXPECT_EQ(record->frames_drawn().back().active_clip_ids, std::vector<std::string>{"later"});
  EXPECT_TRUE(record->frames_drawn().back().bake);

  // Each bake frame asked its decoder for the exact frame of its own time.
  auto queries = record->script(format_decoder_key(later))->frame_queries;
  ASSERT_FALSE(queries.empty());
  // Timeline second 1.5 less the clip's start at 1 gives 0.5 within the clip.
  EXPECT_DOUBLE_EQ(queries.back(), 0.5);
}

TEST_F(BakeFrameTest, TheEditorsPassesNeitherMoveNorDropTheBakesDecoders) {
  install_bake_renderer_on_main();
  const NativeClip clip = video_clip("a", "/a.mov", 0, 10);
  const DecoderKey key = format_decoder_key(clip);
  // Counts how often a decoder was made for this key, by the editor and the bake together.
  auto made = [&] { return std::count(record->made_decoders.begin(), record->made_decoders.end(), key); };
  begin_bake_scene(engine, kFolder, timeline_of({clip}));
  ASSERT_TRUE(bake(100, 100 / 30.0).ok());
  auto baked = record->script(key);
  // Taken after the first bake frame, so later growth can be traced to either the editor or the
  // bake.
  const size_t requests = baked->requests.size();

  // The editor shows the same source at another offset, paused elsewhere.
  apply_native_timeline(engine, timeline_of({video_clip("b", "/a.mov", 1.0, 10)}, 1.5));
  ASSERT_TRUE(native_render_tick(engine, {}).ok());
  // A second pass gives the editor another chance to evict what its own timeline does not use.
  ASSERT_TRUE(native_render_tick(engine, {}).ok());
  EXPECT_FALSE(baked->dropped) << "the editor's eviction leaves the bake's decoders alone";
  EXPECT_EQ(baked->requests.size(), requests);

  ASSERT_TRUE(bake(101, 101 / 30.0).ok());
  // Exactly one new request, made for the bake's frame 101; the editor's two passes added none.
  ASSERT_EQ(baked->requests.size(), requests + 1);
  EXPECT_DOUBLE_EQ(baked->requests.back().t, 101 / 30.0);
  EXPECT_EQ(made(), 1) << "the bake's decoder was not made again";

  // The same clip in the editor gets a decoder of its own.
  apply_native_timeline(engine, timeline_of({clip}, 1.5));
  ASSERT_TRUE(native_render_tick(engine, {}).ok());
  // The clip and key are the same, yet a second decoder is made, because sharing one would let the
  // editor's seeks move the bake.
  EXPECT_EQ(made(), 2);

  end_bake_scene(engine, kFolder);
  EXPECT_TRUE(engine.bakes.empty());
}

// An end put off while the engine was busy names the last start it knew of:
// a bake started after it keeps its scene.
TEST_F(BakeFrameTest, AnEndPutOffNeverDropsALaterBake) {
  // The last argument numbers the start, and an end gives the latest number it knows of.
  begin_bake_scene(engine, kFolder, timeline_of({}), 1);
  begin_bake_scene(engine, "/cache/output-bakes/project/other", timeline_of({}), 2);
  end_bake_scene(engine, kFolder, 0);
  // The end knows of start 1, so the scene begun as start 2 must survive it.
  end_bake_scenes(engine, 1);
  ASSERT_EQ(engine.bakes.size(), 1u);
  EXPECT_EQ(engine.bakes.begin()->first, "/cache/output-bakes/project/other");
  end_bake_scene(engine, "/cache/output-bakes/project/other", 2);
  EXPECT_TRUE(engine.bakes.empty());
}

// Makes a bake fail twice, first in the decoder and then in the renderer, and checks that neither
// failure leaks into the next ordinary tick.
TEST_F(BakeFrameTest, AFailedFrameLeavesTheWindowsRenderingNormally) {
  install_bake_renderer_on_main();
  NativeClip clip = video_clip("a", "/a.mov", 0, 10);
  apply_native_timeline(engine, timeline_of({clip}));
  record->script(format_decoder_key(clip))->answer =
      Result<FrameChoice>(make_error("native bake frame 3 is not ready (displayed None)"));
  EXPECT_EQ(bake(3, 0.1).error(), "native bake frame 3 is not ready (displayed None)");
  record->bake_failure = "failed to render";
  // Clears the scripted decoder error so the next bake gets past decoding and reaches the
  // renderer's failure.
  record->script(format_decoder_key(clip))->answer.reset();
  EXPECT_EQ(bake(4, 0.13).error(), "failed to render");
  // Both the request and the finished frame must be empty; either one left over would carry into
  // the next tick.
  EXPECT_FALSE(engine.bake_request);
  EXPECT_FALSE(engine.bake_frame);

  const size_t before = record->frames_drawn().size();
  const size_t waits = record->script(format_decoder_key(clip))->exact_frame_waits.size();
  // bake_failure is still set at this point, so the tick succeeds because it is no bake, not
  // because the failure was lifted.
  ASSERT_TRUE(native_render_tick(engine, {}).ok());
  auto drawn = record->frames_drawn();
  ASSERT_EQ(drawn.size(), before + 1);
  EXPECT_EQ(drawn.back().renderer, kWindowLabel);
  EXPECT_FALSE(drawn.back().bake);
  EXPECT_EQ(record->script(format_decoder_key(clip))->exact_frame_waits.size(), waits)
      << "the render loop's pass waits for no exact frame";
}

}  // namespace
}  // namespace qiro::engine_testing
