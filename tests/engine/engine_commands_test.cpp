/*
 * Drives the engine commands (timeline updates, cache budget, diagnostics, pause, resume, close,
 * init, shutdown) against fakes and checks what they leave in the shared engine state. Some tests
 * put an engine straight into the slot, where no render loop disturbs the counts; others go
 * through start_renderer_init, whose threads make the engine and whose loop then draws in the
 * background. The fake engines of one test write to the same ServicesRecord, which tells the test
 * which renderers were made and which threads drew. Background work is awaited by polling:
 * settle() watches the host's reference count, eventually() watches any other condition. A few
 * tests call default_cache_budget or create_native_engine directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <tuple>

#include "native_engine/gpu_engine_services.h"
#include "native_engine/render_tick.h"
#include "platform/webview/fake_host.h"
#include "tests/compositor/stub_window.h"
#include "tests/engine/engine_fixture.h"

namespace qiro::engine_testing {
namespace {

// Carries the same position and size as the display id of timeline_of's output, 0:0:1920x1080,
// written with dashes.
constexpr const char* kLabel = "projection-output-0-0-1920x1080";
// What maker() gives an engine when the init passes no budget: 512 MiB, or 536870912 bytes.
constexpr uint64_t kDefaultBudget = 512ULL << 20;

// A timeline without clips but with timeline_of's one output. The time serves as a marker: reading
// currentTime back tells which of several updates got through.
NativeTimelineState revision(uint64_t revision, double time = 0.0) {
  NativeTimelineState state = timeline_of({}, time);
  state.syncRevision = revision;
  return state;
}

// Each test gets a fresh fixture, so the accepted revision, the poison marks and the record start
// clean every time.
class EngineCommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)shutdown_native_engine(state);
    // The init threads hold the host through their engine maker.
    EXPECT_TRUE(eventually([&] { return host.use_count() == 1; }));
  }

  // The returned maker owns copies of the shared pointers, so it can run on an init thread at any
  // moment. It has no use for the host itself: the extra reference is what settle() and TearDown
  // count, and it goes away when the init thread drops its maker.
  EngineMaker maker() {
    return [host = host, record = record, diagnostics = state.diagnostics,
            made = engines_made](std::optional<uint64_t> budget) -> Result<NativeEngine> {
      ++*made;
      return make_recording_engine(record, diagnostics, budget.value_or(kDefaultBudget));
    };
  }
  // Returns while the init is still running; follow it with settle() or eventually() before
  // reading results. An empty label asks for the engine without a window.
  void init(const std::string& label = "") { start_renderer_init(*host, label, state, maker()); }
  // Waits until every init thread has ended.
  void settle() { ASSERT_TRUE(eventually([&] { return host.use_count() == 1; })); }

  // The guard is a temporary and is released at the end of the statement. Don't call this while
  // the test itself holds the engine lock.
  bool has_engine() { return state.engine->lock()->has_value(); }
  // Copies the waiting update out, so the slot's lock is free again when the caller looks at it.
  // Empty means that nothing waits.
  std::optional<NativeTimelineState> parked() {
    auto pending = state.pending_timeline->lock();
    if (!pending->has_value()) return std::nullopt;
    return (*pending)->state;
  }
  // Counts applied updates, not sent ones, and starts again from zero after a shutdown.
  uint64_t timeline_updates() { return state.diagnostics->lock()->timelineUpdates; }
  // An engine in the slot without a render loop: nothing ticks behind the test's back.
  void install_quiet_engine() { state.engine->lock()->emplace(make_recording_engine(record, state.diagnostics)); }
  // The distinct threads behind the recorded frames; one per running loop. Pass the record's
  // earlier size as from to leave out the frames of a previous engine.
  std::set<std::thread::id> drawing_threads(size_t from = 0) {
    std::set<std::thread::id> threads;
    auto drawn = record->frames_drawn();
    for (size_t i = from; i < drawn.size(); ++i) threads.insert(drawn[i].thread);
    return threads;
  }

  std::shared_ptr<webview::FakeHost> host = std::make_shared<webview::FakeHost>();
  NativeEngineState state = make_native_engine_state();
  // Shared by every engine the test makes, so renderer and frame counts run on across a shutdown
  // and a new init.
  std::shared_ptr<ServicesRecord> record = std::make_shared<ServicesRecord>();
  std::shared_ptr<std::atomic<int>> engines_made = std::make_shared<std::atomic<int>>(0);
};

// A revision is accepted when it is equal to or above the highest one so far. Revision 0 stands
// outside this order: it is applied and leaves the accepted revision alone.
TEST_F(EngineCommandsTest, RevisionsBelowTheAcceptedOneAreDropped) {
  install_quiet_engine();
  struct Case {
    uint64_t revision;
    bool applied;
    uint64_t accepted_after;
  };
  // The order of the rows matters, since each builds on the revision left by the row before. After
  // 7, the 5 is dropped but a second 7 passes; 0 passes and the mark stays 7; 9 raises it, so 3 is
  // dropped.
  const Case cases[] = {{7, true, 7}, {5, false, 7}, {7, true, 7}, {0, true, 7}, {9, true, 9}, {3, false, 9}};
  uint64_t applied = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    // A dropped update answers ok as well, so only the counter and the time show the difference.
    ASSERT_TRUE(update_native_timeline(state, revision(c.revision, double(c.revision))).ok());
    if (c.applied) ++applied;
    EXPECT_EQ(timeline_updates(), applied);
    EXPECT_EQ(state.timeline_revision->load(), c.accepted_after);
    EXPECT_FALSE(parked());
  }
  // The time of the 9 is still there, so the dropped 3 changed nothing in the engine.
  EXPECT_EQ((*state.engine->lock())->live.timeline.currentTime, 9.0);
}

TEST_F(EngineCommandsTest, UpdatesWaitInOneSlotWhileTheEngineIsBusyOrAbsent) {
  // No engine: parked, newest wins, revision 0 included.
  ASSERT_TRUE(update_native_timeline(state, revision(8)).ok());
  // Replaces the parked 8, because 0 is exempt from the revision order.
  ASSERT_TRUE(update_native_timeline(state, revision(0, 4.0)).ok());
  ASSERT_TRUE(parked());
  EXPECT_EQ(parked()->currentTime, 4.0);
  // Parking has already raised the accepted revision to 8, although no engine has applied anything
  // yet. That is why 5 is refused here and the time stays 4.0.
  ASSERT_TRUE(update_native_timeline(state, revision(5)).ok());
  EXPECT_EQ(parked()->currentTime, 4.0) << "stale: not parked";

  install_quiet_engine();
  {
    // With the lock held on another thread, an update has to park and return. One that waited for
    // the lock would hang, since the holder lets go only at the end of this scope.
    HeldElsewhere tick(*state.engine);
    ASSERT_TRUE(update_native_timeline(state, revision(10, 1.0)).ok());
    ASSERT_TRUE(update_native_timeline(state, revision(11, 2.0)).ok());
  }
  ASSERT_TRUE(parked());
  EXPECT_EQ(parked()->syncRevision, 11u);
  // The lock is free again, but this engine has no loop to pick up the parked update, so the count
  // stays 0.
  EXPECT_EQ(timeline_updates(), 0u);

  // Applied at once: the older parked update is gone for good.
  ASSERT_TRUE(update_native_timeline(state, revision(12, 3.0)).ok());
  EXPECT_FALSE(parked());
  EXPECT_EQ(timeline_updates(), 1u);
}

// The slot is a convenience for updates that cannot be applied at once. When its lock is poisoned,
// such an update is lost and the sender still gets ok, while an update that reaches the engine
// directly does not depend on it.
TEST_F(EngineCommandsTest, APoisonedSlotLosesParkedUpdatesButDirectOnesApply) {
  state.pending_timeline->mark_poisoned();
  ASSERT_TRUE(update_native_timeline(state, revision(1)).ok());
  EXPECT_FALSE(parked());
  install_quiet_engine();
  ASSERT_TRUE(update_native_timeline(state, revision(2, 6.0)).ok());
  EXPECT_EQ((*state.engine->lock())->live.timeline.currentTime, 6.0);
}

// Applying an update touches the diagnostics, so poisoning their lock makes the apply fail while
// the engine lock is held. The failure has to end inside the command, as an error text, without
// marking the engine lock as poisoned.
TEST_F(EngineCommandsTest, AFailedApplyAnswersItsTextAndLeavesTheEngineLockSound) {
  install_quiet_engine();
  state.diagnostics->mark_poisoned();
  auto answer = update_native_timeline(state, revision(1));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "native timeline update panicked");
  EXPECT_FALSE(state.engine->is_poisoned());
  ::testing::internal::CaptureStderr();
  // Had the first failure poisoned the engine lock, this second call would print a recovery line
  // before failing. An empty stderr shows that it did not.
  EXPECT_FALSE(update_native_timeline(state, revision(2)).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no recovery line";
}

// A poisoned engine lock does not stop the commands: they go on with the engine as it is. Those
// that wait for the lock print a note naming what they were doing.
TEST_F(EngineCommandsTest, APoisonedEngineLockIsTakenOverWithANote) {
  install_quiet_engine();
  state.engine->mark_poisoned();
  BlockingRunner blocking;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(update_native_timeline(state, revision(1, 3.0)).ok());
  ASSERT_TRUE(set_decoder_cache_budget_bytes(state, 1234).ok());  // tried and taken: no note
  // No renderer is called x; the close takes the engine lock all the same and so prints its note.
  ASSERT_TRUE(close_native_renderer(blocking, "x", state).wait());
  ASSERT_TRUE(shutdown_native_engine(state).ok());
  ::testing::internal::GetCapturedStdout();
  // One line for each of the three commands. Taking the lock over does not clear the mark,
  // otherwise only the first would have a note to print.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Recovering poisoned native engine lock while updating timeline: poisoned lock: another task failed inside\n"
            "Recovering poisoned native engine lock while closing renderer: poisoned lock: another task failed inside\n"
            "Recovering poisoned native engine lock while shutting down native engine: poisoned lock: another task "
            "failed inside\n");
  EXPECT_EQ(timeline_updates(), 0u) << "applied, then reset by the shutdown";
  EXPECT_FALSE(has_engine());
}

// The update arrives before there is an engine or a renderer, so it has to wait in the slot until
// the init picks it up.
TEST_F(EngineCommandsTest, AnUpdateSentBeforeInitIsAppliedOnceTheWindowsRendererExists) {
  host->add_window({.label = kLabel});
  ASSERT_TRUE(update_native_timeline(state, revision(3, 7.5)).ok());
  init(kLabel);
  // No eventually() follows: by the time the init thread has ended, the parked update must already
  // be in the engine.
  settle();
  // Holding the guard through the checks keeps the render loop from changing the engine between
  // them.
  auto engine = state.engine->lock();
  ASSERT_TRUE(engine->has_value());
  EXPECT_EQ((*engine)->renderers.count(kLabel), 1u);
  EXPECT_EQ((*engine)->live.timeline.syncRevision, 3u);
  EXPECT_FALSE(state.pending_timeline->lock()->has_value());
  EXPECT_EQ(state.renderer_windows->snapshot().count(kLabel), 1u);
}

// The editor's clock reading is as old as the update, not as the wait for
// the engine lock.
TEST_F(EngineCommandsTest, AParkedPlayingUpdateIsTheEditorsClockAtItsArrival) {
  host->add_window({.label = kLabel});
  NativeTimelineState playing = revision(3, 7.5);
  playing.isPlaying = true;
  ASSERT_TRUE(update_native_timeline(state, playing).ok());
  // Taken after the update was parked and before the init starts. A clock reading stamped when the
  // update is applied would be later than this and fail the check below.
  const auto parked_by = EngineClock::now();
  init(kLabel);
  settle();
  auto engine = state.engine->lock();
  ASSERT_TRUE(engine->has_value());
  ASSERT_TRUE((*engine)->live.editor_clock_at.has_value());
  EXPECT_LE(*(*engine)->live.editor_clock_at, parked_by);
  EXPECT_EQ((*engine)->live.editor_clock_time, 7.5);
}

// With no window to wait for, the init leaves the parked update to the loop's ticks. That happens
// at some time after the init, hence the polling.
TEST_F(EngineCommandsTest, WithoutAWindowTheRenderLoopAppliesTheParkedUpdate) {
  ASSERT_TRUE(update_native_timeline(state, revision(4, 2.5)).ok());
  init();
  ASSERT_TRUE(eventually([&] { return timeline_updates() == 1; }));
  EXPECT_FALSE(parked());
  EXPECT_TRUE((*state.engine->lock())->has_render_loop);
}

TEST_F(EngineCommandsTest, RacingInitsLeaveOneEngineAndOneRenderLoop) {
  host->add_window({.label = kLabel});
  ASSERT_TRUE(update_native_timeline(state, revision(1)).ok());  // gives the renderer an output to draw
  // Four inits name the window and four do not, all racing for the same empty slot.
  for (int i = 0; i < 8; ++i) init(i % 2 ? kLabel : "");
  settle();
  ASSERT_TRUE(has_engine());
  // The generation tells one engine from another. It is compared again after the drawing, to catch
  // an engine that was replaced in between.
  const uint64_t generation = (*state.engine->lock())->generation;
  // Twenty frames give a second loop, if one had been started, time to leave its thread id in the
  // record.
  ASSERT_TRUE(eventually([&] { return record->frames_drawn().size() >= 20; }));
  EXPECT_EQ(drawing_threads().size(), 1u);
  EXPECT_EQ((*state.engine->lock())->generation, generation) << "the first engine installed stays";
  // The four inits for the window share one renderer; those that come later find it in place.
  EXPECT_EQ(record->made_renderers.size(), 1u);
}

// Two things must hold across a shutdown: the old loop may not adopt the new engine, and the
// accepted revision must outlive the engine that accepted it.
TEST_F(EngineCommandsTest, ShutdownThenInitStartsOneFreshLoopAndKeepsTheAcceptedRevision) {
  host->add_window({.label = kLabel});
  init(kLabel);
  settle();
  ASSERT_TRUE(update_native_timeline(state, revision(20)).ok());
  // Proves that the first loop is really drawing before it is shut down; otherwise the thread
  // check below could pass without testing anything.
  ASSERT_TRUE(eventually([&] { return !record->frames_drawn().empty(); }));

  ASSERT_TRUE(shutdown_native_engine(state).ok());
  EXPECT_FALSE(has_engine());
  EXPECT_TRUE(state.renderer_windows->snapshot().empty());
  EXPECT_EQ(timeline_updates(), 0u) << "diagnostics reset";
  ASSERT_TRUE(shutdown_native_engine(state).ok()) << "twice is harmless";

  // Frames from this index on belong to the new engine.
  const size_t before = record->frames_drawn().size();
  init(kLabel);  // at once, while the old loop still sleeps
  settle();
  ASSERT_TRUE(update_native_timeline(state, revision(19)).ok());
  // 20 was accepted before the shutdown, so 19 is dropped and 21 applied, which makes the count 1.
  ASSERT_TRUE(update_native_timeline(state, revision(21)).ok());
  ASSERT_TRUE(eventually([&] { return record->frames_drawn().size() >= before + 20; }));
  EXPECT_EQ(drawing_threads(before).size(), 1u) << "the old loop ended instead of serving the new engine";
  EXPECT_EQ(timeline_updates(), 1u) << "19 is below the revision accepted before the shutdown";
}

// Three situations are covered in turn: no engine yet, an engine with a running loop, and an
// engine whose lock is held.
TEST_F(EngineCommandsTest, TheBudgetGoesIntoTheEngineNowOrOnceTheLockIsFree) {
  // Sent before any engine exists: kept for the engine made later.
  ASSERT_TRUE(set_decoder_cache_budget_bytes(state, 3ULL << 30).ok());
  init();
  settle();
  ASSERT_TRUE(eventually([&] { return has_engine(); }));
  EXPECT_EQ((*state.engine->lock())->cache_budget, 3ULL << 30) << "stored as sent, clamped only by the tick";

  ASSERT_TRUE(set_decoder_cache_budget_bytes(state, 1000).ok());
  // The loop may have the lock at the moment of the call, in which case the budget arrives a
  // little later.
  ASSERT_TRUE(eventually([&] { return (*state.engine->lock())->cache_budget == 1000; }));
  {
    HeldElsewhere tick(*state.engine);
    // The lock is released only after this call returns, so a command that waited for it would
    // never come back.
    ASSERT_TRUE(set_decoder_cache_budget_bytes(state, 2000).ok()) << "answers at once";
  }
  EXPECT_TRUE(eventually([&] { return (*state.engine->lock())->cache_budget == 2000; }));
}

TEST(DefaultCacheBudget, IsASixteenthOfRamBetweenHalfAndTwoGibibytes) {
  // 16 GiB gives exactly 1 GiB. 4 GiB would give 256 MiB and is raised to 512 MiB; 64 GiB would
  // give 4 GiB and is cut to 2 GiB. 8 GiB plus 16 bytes gives one byte above the floor, so the
  // floor does not swallow values just over it. Zero RAM gets the floor.
  const std::pair<uint64_t, uint64_t> cases[] = {{16ULL << 30, 1ULL << 30},
                                                 {4ULL << 30, 512ULL << 20},
                                                 {64ULL << 30, 2ULL << 30},
                                                 {(8ULL << 30) + 16, (512ULL << 20) + 1},
                                                 {0, 512ULL << 20}};
  for (auto [ram, budget] : cases) EXPECT_EQ(default_cache_budget(ram), budget) << ram;
}

// Diagnostics are answered without waiting: a copy when the lock is free, a default snapshot when
// it is held, and an error when it is poisoned.
TEST_F(EngineCommandsTest, DiagnosticsAnswerACopyOrTheContendedDefault) {
  {
    // This is the diagnostics record and hides the fixture's ServicesRecord of the same name
    // within the block.
    auto record = state.diagnostics->lock();
    record->decoderBackend = "libav";
    record->last_displayed_frame_by_clip["clip"] = 4;
  }
  auto answer = get_native_diagnostics(state);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->decoderBackend, "libav");
  EXPECT_TRUE(answer->last_displayed_frame_by_clip.empty());
  EXPECT_EQ(state.diagnostics->lock()->last_displayed_frame_by_clip.at("clip"), 4) << "the table stays behind";

  {
    // The held record says libav, but the answer below says none and -1: nothing is read from it
    // without the lock.
    HeldElsewhere tick(*state.diagnostics);
    auto contended = get_native_diagnostics(state);
    ASSERT_TRUE(contended.ok());
    EXPECT_TRUE(contended->diagnosticsLockContended);
    EXPECT_EQ(contended->decoderBackend, "none");
    EXPECT_EQ(contended->displayedFrameIndex, -1);
    EXPECT_EQ(contended->decoderRequestedFrameIndex, -1);
  }
  // Unlike the engine lock, a poisoned diagnostics lock is not taken over; the caller gets the
  // text instead.
  state.diagnostics->mark_poisoned();
  EXPECT_EQ(get_native_diagnostics(state).error(),
            "failed to lock native diagnostics: poisoned lock: another task failed inside");
}

TEST_F(EngineCommandsTest, ClosingARendererSaysSoWithOrWithoutOne) {
  BlockingRunner blocking;
  ::testing::internal::CaptureStdout();
  auto answer = close_native_renderer(blocking, "projection-output-x", state).wait();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // There are two layers here: wait() answers an optional, and inside it is the command's own
  // result.
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(printed,
            "close_native_renderer requested: label=projection-output-x\n"
            "close_native_renderer completed: label=projection-output-x\n");

  host->add_window({.label = kLabel});
  init(kLabel);
  settle();
  ::testing::internal::CaptureStdout();
  answer = close_native_renderer(blocking, kLabel, state).wait();
  ::testing::internal::GetCapturedStdout();
  // The close takes the renderer out of the engine and its window out of the registry; the two
  // have to stay in step.
  EXPECT_EQ((*state.engine->lock())->renderers.count(kLabel), 0u);
  EXPECT_TRUE(state.renderer_windows->snapshot().empty());
}

TEST_F(EngineCommandsTest, AWindowReopenedUnderItsLabelGetsANewRenderer) {
  install_quiet_engine();
  auto first = host->add_window({.label = kLabel});
  // install_window_renderer works on the engine by reference and leaves the locking to its caller.
  // The guard is held to the end of the test.
  auto engine = state.engine->lock();
  NativeEngine& e = **engine;
  ASSERT_TRUE(install_window_renderer(e, *state.renderer_windows, kLabel, first, std::nullopt, {64, 36}).ok());
  ASSERT_TRUE(install_window_renderer(e, *state.renderer_windows, kLabel, first, std::nullopt, {64, 36}).ok());
  EXPECT_EQ(record->made_renderers.size(), 1u) << "the same window keeps its renderer";
  // The label is the same, but it is another window object with another id. A lookup by label
  // alone would keep the renderer of the closed window.
  auto replacement = std::make_shared<compositor::testing::StubWindow>(kLabel, first->id() + 1,
                                                                       webview::PhysicalSize{64, 36});
  ASSERT_TRUE(install_window_renderer(e, *state.renderer_windows, kLabel, replacement, std::nullopt, {64, 36}).ok());
  EXPECT_EQ(record->made_renderers.size(), 2u);
  EXPECT_EQ(e.renderers.at(kLabel)->window, replacement);
  EXPECT_EQ(state.renderer_windows->snapshot().at(kLabel), replacement);

  // A window whose new renderer cannot be made keeps none: the old one
  // served a window that went away.
  record->renderer_failure = "failed to create surface";
  auto third = std::make_shared<compositor::testing::StubWindow>(kLabel, first->id() + 2, webview::PhysicalSize{64, 36});
  // The reason given by the services reaches the caller unchanged.
  EXPECT_EQ(install_window_renderer(e, *state.renderer_windows, kLabel, third, std::nullopt, {64, 36}).error(),
            "failed to create surface");
  EXPECT_FALSE(e.renderers.contains(kLabel));
  EXPECT_FALSE(state.renderer_windows->snapshot().contains(kLabel));
}

// A window playing its bake keeps its renderer paused, so that going back to
// the native picture needs no new surface and shows no gap.
TEST_F(EngineCommandsTest, APausedRendererIsKeptHiddenAndDrawsNothingUntilResumed) {
  auto window = host->add_window({.label = kLabel});
  // Asked before the renderer exists: it is made paused.
  ASSERT_TRUE(pause_native_renderer(state, kLabel).ok());
  install_quiet_engine();
  // Applies a timeline whose clip covers the current time (1.0 within 0 to 10), runs one tick by
  // hand and tells whether that tick drew a frame.
  auto draws = [&] {
    const size_t before = record->frames_drawn().size();
    auto engine = state.engine->lock();
    NativeTimelineState timeline = timeline_of({video_clip("v", "/media/a.mov", 0, 10)}, 1.0);
    timeline.outputs = {output_on("main", std::nullopt)};
    apply_native_timeline(**engine, std::move(timeline));
    EXPECT_TRUE(native_render_tick(**engine, {}, EngineClock::now()).ok());
    return record->frames_drawn().size() > before;
  };
  auto install = [&] {
    auto engine = state.engine->lock();
    ASSERT_TRUE(install_window_renderer(**engine, *state.renderer_windows, kLabel, window, std::nullopt, {64, 36}).ok());
  };
  // The engine's own account of the window, as get_native_diagnostics answers it.
  using Account = std::vector<std::tuple<std::string, bool, uint64_t>>;
  auto account = [&] {
    auto diagnostics = get_native_diagnostics(state);
    // An ASSERT cannot be used here, because it returns without a value and this lambda returns
    // one.
    EXPECT_TRUE(diagnostics.ok());
    Account windows;
    for (const NativeWindowRenderer& w : diagnostics->windowRenderers) {
      windows.emplace_back(w.windowLabel, w.paused, w.presentedFrames);
    }
    return windows;
  };
  install();
  EXPECT_FALSE(window->native_layer_visible());
  EXPECT_FALSE(draws());
  EXPECT_EQ(account(), (Account{{kLabel, true, 0}}));

  ASSERT_TRUE(resume_native_renderer(state, kLabel).ok());
  EXPECT_TRUE(window->native_layer_visible());
  EXPECT_TRUE(draws());
  EXPECT_TRUE(draws());
  // Two ticks drew and the fake reported both as presented; the tick made while paused is not
  // counted.
  EXPECT_EQ(account(), (Account{{kLabel, false, 2}}));

  ASSERT_TRUE(pause_native_renderer(state, kLabel).ok());
  EXPECT_FALSE(window->native_layer_visible());
  EXPECT_FALSE(draws());
  EXPECT_EQ(account(), (Account{{kLabel, true, 2}})) << "paused: nothing more presented";
  ASSERT_TRUE(resume_native_renderer(state, kLabel).ok());
  EXPECT_TRUE(draws());
  // The count goes on from 2 to 3, as the renderer and its figures are kept through the pause.
  EXPECT_EQ(account(), (Account{{kLabel, false, 3}}));
  EXPECT_EQ(record->made_renderers.size(), 1u) << "the renderer outlives its pauses";

  // A close forgets the pause: the window's next renderer draws.
  ASSERT_TRUE(pause_native_renderer(state, kLabel).ok());
  ::testing::internal::CaptureStdout();
  // Called directly instead of through a runner, so the close has finished before the next
  // install.
  close_renderer_task(state, kLabel, state.renderer_windows->ask_close(kLabel));
  ::testing::internal::GetCapturedStdout();
  install();
  EXPECT_TRUE(window->native_layer_visible());
  EXPECT_TRUE(draws());
}

// A pause that waits for a busy engine lock still lands, and the last of
// several requests wins.
TEST_F(EngineCommandsTest, APauseAskedWhileTheEngineIsBusyLandsOnceItIsFree) {
  auto window = host->add_window({.label = kLabel});
  install_quiet_engine();
  {
    // The test's own thread holds the lock during the three requests, so none of them may touch
    // the engine on this thread.
    auto engine = state.engine->lock();
    ASSERT_TRUE(install_window_renderer(**engine, *state.renderer_windows, kLabel, window, std::nullopt, {64, 36}).ok());
    ASSERT_TRUE(pause_native_renderer(state, kLabel).ok());
    ASSERT_TRUE(resume_native_renderer(state, kLabel).ok());
    ASSERT_TRUE(pause_native_renderer(state, kLabel).ok());
    // The layer still shows, although a pause has been asked for: hiding it has to wait for the
    // lock.
    EXPECT_TRUE(window->native_layer_visible()) << "nothing waits for the lock on the caller's thread";
  }
  // Both signs are checked under one lock: the renderer is marked paused and its layer is hidden.
  // With pause, resume, pause asked in that order, only the last may decide.
  EXPECT_TRUE(eventually([&] {
    auto engine = state.engine->lock();
    return (*engine)->renderers.at(kLabel)->paused && !window->native_layer_visible();
  }));
}

// A close of the window while its init is still under way (here while the
// engine is being made): the renderer the init makes afterwards never stays.
TEST_F(EngineCommandsTest, ACloseDuringAnInitLeavesNoRenderer) {
  host->add_window({.label = kLabel});
  ::testing::internal::CaptureStdout();
  // The wrapped maker runs the close on the init thread, after the init was asked for and before
  // it has an engine. The inner maker holds the host, so settle() still sees this thread end.
  start_renderer_init(*host, kLabel, state, [this, make = maker()](std::optional<uint64_t> budget) {
    close_renderer_task(state, kLabel, state.renderer_windows->ask_close(kLabel));
    return make(budget);
  });
  settle();
  ::testing::internal::GetCapturedStdout();
  // The close concerns the window alone; the engine made by the same init stays.
  ASSERT_TRUE(has_engine());
  EXPECT_FALSE((*state.engine->lock())->renderers.contains(kLabel));
  EXPECT_FALSE(state.renderer_windows->snapshot().contains(kLabel));

  // A later init of that window gets its renderer.
  init(kLabel);
  settle();
  EXPECT_TRUE((*state.engine->lock())->renderers.contains(kLabel));
}

// Closed and opened again at once: the close still waits for a blocking
// thread when the new init has registered its renderer.
TEST_F(EngineCommandsTest, ACloseThatRunsAfterALaterInitLeavesItsRenderer) {
  host->add_window({.label = kLabel});
  init(kLabel);
  settle();
  // One worker thread is enough to be blocked by one task, which keeps the close in the queue for
  // as long as the test wants.
  BlockingRunner blocking(1);
  std::promise<void> go;
  auto busy = blocking.spawn([ready = go.get_future()]() mutable {
    ready.wait();
    return 0;
  });
  ::testing::internal::CaptureStdout();
  // Asked now but run after go is set, by which time the second init has finished. The close has
  // to go by when it was asked, or it would remove the new renderer.
  auto closed = close_native_renderer(blocking, kLabel, state);
  init(kLabel);
  settle();
  go.set_value();
  ASSERT_TRUE(std::move(closed).wait().has_value());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE((*state.engine->lock())->renderers.contains(kLabel));
  EXPECT_TRUE(state.renderer_windows->snapshot().contains(kLabel));
}

// Init, close, init asked in that order; the first init ends last (its engine
// was slow to make) and finds the second one's renderer for the same window.
TEST_F(EngineCommandsTest, AnInitEndingAfterACloseAndANewerInitKeepsTheNewerRenderer) {
  host->add_window({.label = kLabel});
  std::promise<void> go;
  // share() gives a future that can be copied, so the lambda stays copyable along with the maker
  // it holds.
  start_renderer_init(*host, kLabel, state,
                      [ready = go.get_future().share(), make = maker()](std::optional<uint64_t> budget) {
                        ready.wait();
                        return make(budget);
                      });
  ::testing::internal::CaptureStdout();
  close_renderer_task(state, kLabel, state.renderer_windows->ask_close(kLabel));
  ::testing::internal::GetCapturedStdout();
  init(kLabel);
  // settle() would not work here: the first init still waits for go and keeps its reference to the
  // host.
  ASSERT_TRUE(eventually([&] {
    auto engine = state.engine->lock();
    return engine->has_value() && (*engine)->renderers.contains(kLabel);
  }));
  go.set_value();
  settle();
  EXPECT_TRUE((*state.engine->lock())->renderers.contains(kLabel));
  EXPECT_TRUE(state.renderer_windows->snapshot().contains(kLabel));
  // The late init neither removed the renderer nor made a second one for the same window.
  EXPECT_EQ(record->made_renderers.size(), 1u);
}

TEST_F(EngineCommandsTest, InitFailuresArePrintedByItsThread) {
  ::testing::internal::CaptureStderr();
  // The maker captures the host only so that settle() can tell when this thread has ended.
  start_renderer_init(*host, kLabel, state, [host = host](std::optional<uint64_t>) -> Result<NativeEngine> {
    return make_error("failed to request adapter");
  });
  settle();
  EXPECT_FALSE(has_engine());
  // This init makes the engine and then fails to find its window; the one after it finds the
  // window but cannot get a renderer.
  init("projection-output-missing");
  settle();
  host->add_window({.label = kLabel});
  record->renderer_failure = "failed to create surface: no drawable";
  init(kLabel);
  settle();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // The lines have a fixed order because each init is settled before the next one starts.
  EXPECT_EQ(printed,
            "Failed to init native renderer: failed to request adapter\n"
            "Native renderer window projection-output-missing not found\n"
            "Failed to register native renderer window: failed to create surface: no drawable\n");
  EXPECT_TRUE(has_engine()) << "the engine and its loop come before the window";
}

// Uses the real create_native_engine. A display that cannot be opened must come back as an error
// that names it.
TEST(EngineCreation, FailsWithATextWhereNoDisplayCanBeOpened) {
  auto diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  auto made = create_native_engine(std::string("qiro-no-such-display:99"), "ffmpeg", diagnostics, std::nullopt);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "failed to create GPU instance: cannot open the X display \"qiro-no-such-display:99\"");
}

// Without a display name the engine is created with no surface to draw to. The exact budget
// depends on the machine's RAM, so only its bounds are checked.
TEST(EngineCreation, ASurfacelessEngineStartsWithTheDefaultBudget) {
  auto diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  auto made = create_native_engine(std::nullopt, "ffmpeg", diagnostics, std::nullopt);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_GE(made->cache_budget, 512ULL << 20);
  EXPECT_LE(made->cache_budget, 2ULL << 30);
  // A new engine starts with a usable empty timeline: a sequence size and a playback rate of 1,
  // not zeros.
  EXPECT_EQ(made->live.timeline.sequenceWidth, 1920u);
  EXPECT_EQ(made->live.timeline.playbackRate, 1.0);
}

}  // namespace
}  // namespace qiro::engine_testing
