// The engine's threads against each other, as the editor drives them during
// ten seconds of playback (scripts/test.sh runs this under ThreadSanitizer):
// 300 timeline updates about 30 a second, diagnostics polls, budget changes
// and renderers closed and opened again, while the render loop ticks. The
// run is bounded by its steps, so a slow machine only makes it longer.
#include <gtest/gtest.h>

#include "platform/webview/fake_host.h"
#include "tests/engine/engine_fixture.h"

namespace qiro::engine_testing {
namespace {

TEST(EngineThreads, UpdatesPollsAndRenderersAgainstTheLoopForThreeHundredSteps) {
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

  uint64_t revision = 0;
  std::vector<oneshot::Receiver<Result<std::monostate>>> closes;
  for (int step = 0; step < 300; ++step) {
    NativeTimelineState update = timeline_of({sparks, video}, step / 30.0, step % 90 < 60);
    update.syncRevision = ++revision;
    ASSERT_TRUE(update_native_timeline(state, std::move(update)).ok());
    if (step % 8 == 0) ASSERT_TRUE(get_native_diagnostics(state).ok());
    if (step % 45 == 0) ASSERT_TRUE(set_decoder_cache_budget_bytes(state, (256ULL + step) << 20).ok());
    if (step % 60 == 30) {
      // Reopened at once, as the editor does: the close may still be queued.
      closes.push_back(close_native_renderer(blocking, label, state));
      start_renderer_init(*host, label, state, maker());
    }
    std::this_thread::sleep_for(33ms);
  }
  ASSERT_TRUE(eventually([&] { return host.use_count() == 1; }, 30s)) << "an init thread never ended";
  for (auto& closed : closes) ASSERT_TRUE(std::move(closed).wait().has_value());
  EXPECT_TRUE(state.renderer_windows->snapshot().contains(label)) << "a close took the reopened renderer";
  // The loop still draws after all of it.
  const size_t drawn = record->frames_drawn().size();
  EXPECT_TRUE(eventually([&] { return record->frames_drawn().size() > drawn; }, 30s)) << "the render loop stopped";
  EXPECT_EQ(state.timeline_revision->load(), revision);
  ASSERT_TRUE(shutdown_native_engine(state).ok());
}

}  // namespace
}  // namespace qiro::engine_testing
