// The engine's threads against each other for ten seconds, as the editor
// drives them during playback (scripts/test.sh runs this under
// ThreadSanitizer): 30 timeline updates a second, diagnostics polls, budget
// changes and renderers closed and opened again, while the render loop ticks.
#include <gtest/gtest.h>

#include "platform/webview/fake_host.h"
#include "tests/engine/engine_fixture.h"

namespace qiro::engine_testing {
namespace {

TEST(EngineThreads, UpdatesPollsAndRenderersAgainstTheLoopForTenSeconds) {
  auto host = std::make_shared<webview::FakeHost>();
  NativeEngineState state = make_native_engine_state();
  auto record = std::make_shared<ServicesRecord>();
  const std::string label = "projection-output-0-0-1920x1080";
  host->add_window({.label = label});
  // Each init thread holds the host through its own maker.
  auto maker = [&] {
    return [host, record, diagnostics = state.diagnostics](std::optional<uint64_t>) -> Result<NativeEngine> {
      return make_recording_engine(record, diagnostics);
    };
  };
  BlockingRunner blocking;
  start_renderer_init(*host, label, state, maker());

  NativeClip sparks = video_clip("sparks", "", 0, 1000, 0, NativeAlphaMode::Straight);
  sparks.isVideo = false;
  sparks.particle = NativeParticle{};
  sparks.particle->sourceWidth = 8;
  sparks.particle->sourceHeight = 4;
  sparks.particle->emitterRate = 30;
  sparks.particle->lifetime = 2;
  sparks.particle->size = 3;
  const NativeClip video = video_clip("video", "/media/a.mov", 0, 1000);

  const auto start = std::chrono::steady_clock::now();
  auto slowest_update = std::chrono::steady_clock::duration::zero();
  uint64_t revision = 0;
  for (int step = 0; std::chrono::steady_clock::now() - start < 10s; ++step) {
    NativeTimelineState update = timeline_of({sparks, video}, step / 30.0, step % 90 < 60);
    update.syncRevision = ++revision;
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(update_native_timeline(state, std::move(update)).ok());
    slowest_update = std::max(slowest_update, std::chrono::steady_clock::now() - sent);
    if (step % 8 == 0) ASSERT_TRUE(get_native_diagnostics(state).ok());
    if (step % 45 == 0) ASSERT_TRUE(set_decoder_cache_budget_bytes(state, (256ULL + step) << 20).ok());
    if (step % 60 == 30) {
      auto closed = close_native_renderer(blocking, label, state);
      start_renderer_init(*host, label, state, maker());
      ASSERT_TRUE(std::move(closed).wait().has_value());
    }
    std::this_thread::sleep_for(33ms);
  }
  ASSERT_TRUE(eventually([&] { return host.use_count() == 1; })) << "an init thread never ended";
  EXPECT_LT(slowest_update, 1s) << "an update waited for the engine lock";
  EXPECT_GT(record->frames_drawn().size(), 100u);
  EXPECT_EQ(state.timeline_revision->load(), revision);
  ASSERT_TRUE(shutdown_native_engine(state).ok());
}

}  // namespace
}  // namespace qiro::engine_testing
