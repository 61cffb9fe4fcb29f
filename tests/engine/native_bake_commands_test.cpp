// The native bake commands on an engine with scripted decoders and a
// recording compositor, writing into the real ffmpeg encoder: what a bake
// leaves of the engine once it has ended, and what a refused start leaves.
#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <thread>
#include <set>

#include "bake/bake_folder.h"
#include "bake/streaming_encoder.h"
#include "native_engine/native_bake_commands.h"
#include "platform/webview/fake_host.h"
#include "tests/compositor/stub_window.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace qiro::engine_testing {
namespace {

// The engine keys its renderers by window label, so this string is both the map key the fixture
// fills and the renderer name expected in drawn frames.
constexpr const char* kWindowLabel = "projection-output-0-0-1920x1080";
// Width and height of each bake that is meant to start, in pixels.
constexpr uint32_t kSide = 16;
// The two clips name different files, so each has its own decoder script. Waits, answers and drops
// on the baked clip can then be told from those on the editor's.
const NativeClip kEditorClip = video_clip("editor", "/media/editor.mov", 0, 10);
const NativeClip kBakedClip = video_clip("baked", "/media/baked.mov", 0, 10);

NativeTimelineState editor_timeline() {
  NativeTimelineState state = timeline_of({kEditorClip}, 2.0);
  // The closing check of BakeEnding expects this 4 again, which shows that no bake timeline took
  // the place of the live one.
  state.syncRevision = 4;
  return state;
}

// What the front end sends for each bake frame.
NativeTimelineState bake_timeline(int frame) {
  // Bake frames are 1/30 s apart, matching the default rate in start(): frame 3 shows the timeline
  // at 0.1 s.
  NativeTimelineState state = timeline_of({kBakedClip}, frame / 30.0);
  state.bakeMode = true;
  state.bakeFrameIndex = frame;
  state.bakeTargetTime = frame / 30.0;
  return state;
}

// What a bake start may change.
struct EngineLook {
  uint64_t revision;
  bool bake_mode;
  std::vector<std::string> live_clips;
  // Bakes and encoders are keyed by the bake's folder, renderers by window label. Sets make the
  // comparison independent of the order in the engine's own maps.
  std::set<std::string> bakes, renderers, encoders;
  bool operator==(const EngineLook&) const = default;
};

// GoogleTest finds this by argument type and prints it when two looks differ, for example
// "revision 4; live clips editor; bakes; renderers x; encoders;". An empty list leaves just its
// heading.
void PrintTo(const EngineLook& look, std::ostream* out) {
  auto list = [&](const auto& names) {
    for (const auto& name : names) *out << " " << name;
    *out << ";";
  };
  *out << "revision " << look.revision << (look.bake_mode ? ", bake mode" : "") << "; live clips";
  list(look.live_clips);
  *out << " bakes";
  list(look.bakes);
  *out << " renderers";
  list(look.renderers);
  *out << " encoders";
  list(look.encoders);
}

// One engine showing the editor's timeline on one output window, with no bake begun. Tests drive
// the bake through start() and frame(), then compare look() results to see what changed.
class NativeBakeCommandsTest : public ::testing::Test {
 protected:
  NativeBakeCommandsTest() {
    host.set_app_local_data_dir(temp.path() / "data");
    host.add_window({.label = "main"});
    // The lock is held to the end of the constructor, so the engine is seen by others once its
    // renderer and timeline are both in place.
    auto engine = state.engine->lock();
    engine->emplace(make_recording_engine(record, state.diagnostics));
    auto renderer = std::make_unique<compositor::NativeRenderer>();
    renderer->window =
        std::make_shared<compositor::testing::StubWindow>(kWindowLabel, 1, webview::PhysicalSize{1920, 1080});
    (*engine)->renderers[kWindowLabel] = std::move(renderer);
    apply_native_timeline(**engine, editor_timeline());
  }
  ~NativeBakeCommandsTest() override {
    // A test may stop at a failed assertion, or finish with its bake running, so encoders still
    // alive are cancelled while host and processes exist. The loop walks the copy that look()
    // made, so cancelling may change the real map meanwhile.
    for (const auto& folder : look().encoders) (void)bake::cancel_output_bake_process(host, folder, processes);
  }

  // A failure is recorded here without ending the test, because ASSERT cannot be used in a
  // function that returns a value. The empty folder name then goes on to start().
  std::string prepare() {
    auto prepared = bake::prepare_output_bake_folder(host, "project", "out", "seq", 1.0, 30.0, kSide, kSide);
    EXPECT_TRUE(prepared.ok()) << prepared.error();
    return prepared.ok() ? prepared->directory : std::string();
  }
  // The defaults describe a bake that is accepted, so a refusal case changes just the argument it
  // is about.
  Result<std::string> start(const std::string& folder, uint32_t width = kSide, double fps = 30.0) {
    return start_native_output_bake(host, {folder, "out", width, kSide, fps, bake_timeline(0)}, state, processes);
  }
  Result<std::monostate> frame(const std::string& folder, int index) {
    return render_native_output_bake_frame(host, folder, "out", kSide, kSide, index, index / 30.0,
                                           bake_timeline(index), state, processes);
  }

  // Takes the engine lock itself, so a caller must have released its own first. The inner scope
  // ends before the encoders' lock is taken, so the two are not held together here.
  EngineLook look() {
    EngineLook seen{};
    {
      auto engine = state.engine->lock();
      const NativeEngine& e = **engine;
      seen.revision = e.live.timeline.syncRevision;
      seen.bake_mode = e.live.timeline.bakeMode;
      for (const NativeClip& clip : e.live.timeline.clips) seen.live_clips.push_back(clip.id);
      for (const auto& [folder, scene] : e.bakes) seen.bakes.insert(folder);
      for (const auto& [label, renderer] : e.renderers) seen.renderers.insert(label);
    }
    for (const auto& [folder, encoder] : *processes.encoders.lock()) seen.encoders.insert(folder);
    return seen;
  }

  // One render-loop pass: it must draw the editor's show on the output
  // window without waiting for any decoder's exact frame.
  void expect_a_pass_renders_the_editors_show() {
    // The baked clip's script already holds waits from the frames baked so far, so the check below
    // compares counts. The editor's clip is never baked, so its list must be empty.
    const size_t waits = record->script(format_decoder_key(kBakedClip))->exact_frame_waits.size();
    {
      // The scope releases the engine before look() locks it again at the end.
      auto engine = state.engine->lock();
      ASSERT_TRUE(native_render_tick(**engine, {}).ok());
    }
    const DrawnFrame drawn = record->frames_drawn().back();
    EXPECT_EQ(drawn.renderer, kWindowLabel);
    EXPECT_FALSE(drawn.bake);
    EXPECT_EQ(drawn.active_clip_ids, std::vector<std::string>{"editor"});
    EXPECT_TRUE(record->script(format_decoder_key(kEditorClip))->exact_frame_waits.empty());
    EXPECT_EQ(record->script(format_decoder_key(kBakedClip))->exact_frame_waits.size(), waits);
    EXPECT_FALSE(look().bake_mode);
  }

  // Members are destroyed in reverse order, so the folder goes last, after the host and the
  // encoder processes that work inside it.
  test_support::TempFolder temp;
  webview::FakeHost host;
  NativeEngineState state = make_native_engine_state();
  OutputBakeProcesses processes;
  std::shared_ptr<ServicesRecord> record = std::make_shared<ServicesRecord>();
};

// ending_text() indexes its names by these values, so both lists must keep the same order.
enum class Ending { Finished, Failed, Cancelled };

class BakeEnding : public NativeBakeCommandsTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(BakeEnding, LeavesTheEngineRenderingTheEditorsTimeline) {
  const std::string folder = prepare();
  ASSERT_TRUE(start(folder).ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame(folder, i).ok()) << i;
  // The bake frame was drawn from the bake's own scene, while the live timeline still holds the
  // editor's clip.
  EXPECT_EQ(record->frames_drawn().back().active_clip_ids, std::vector<std::string>{"baked"});
  expect_a_pass_renders_the_editors_show();  // between two frames, too

  switch (GetParam()) {
    case Ending::Finished: {
      auto finished = finish_native_output_bake(host, folder, state, processes);
      ASSERT_TRUE(finished.ok()) << finished.error();
      break;
    }
    case Ending::Failed:
      // From here on the baked clip's decoder answers with an error, so frame 3 fails after three
      // good ones. The engine must be back on the editor's show before the encoder is cancelled.
      record->script(format_decoder_key(kBakedClip))->answer =
          Result<FrameChoice>(make_error("native bake frame 3 is not ready (displayed None): its decoder has stopped"));
      ASSERT_FALSE(frame(folder, 3).ok());
      expect_a_pass_renders_the_editors_show();
      // The page cancels a failed bake's encoder.
      ASSERT_TRUE(cancel_native_output_bake(host, folder, state, processes).ok());
      break;
    case Ending::Cancelled:
      ASSERT_EQ(cancel_native_output_bake(host, folder, state, processes).value(), true);
      break;
  }
  expect_a_pass_renders_the_editors_show();
  EXPECT_EQ(look(), (EngineLook{4, false, {"editor"}, {}, {kWindowLabel, kBakeRendererLabel}, {}}))
      << "the bake's scene went with it; its renderer stays for the next";
  EXPECT_TRUE(record->script(format_decoder_key(kBakedClip))->dropped);
}

const char* ending_text(Ending ending) {
  const char* names[] = {"Finished", "Failed", "Cancelled"};
  return names[static_cast<int>(ending)];
}
void PrintTo(Ending ending, std::ostream* out) { *out << ending_text(ending); }
// Gives each case a readable suffix in the test's name, while PrintTo serves the failure messages.
std::string ending_name(const ::testing::TestParamInfo<Ending>& info) { return ending_text(info.param); }

INSTANTIATE_TEST_SUITE_P(Endings, BakeEnding, ::testing::Values(Ending::Finished, Ending::Failed, Ending::Cancelled),
                         ending_name);

// Ending a bake on the main thread never waits behind a slow tick: the
// bake's scene goes once the tick is done.
TEST_F(NativeBakeCommandsTest, EndingABakeDoesNotWaitForABusyEngine) {
  // Both rounds use this one folder, so the second start also needs the first bake's encoder to be
  // gone.
  const std::string folder = prepare();
  for (const char* ending : {"cancel", "finish"}) {
    SCOPED_TRACE(ending);
    ASSERT_TRUE(start(folder).ok());
    ASSERT_TRUE(frame(folder, 0).ok());
    // Two signals order the threads: "holding" says that the slow thread has the engine lock,
    // "tick_done" lets it go. Without the first, the bake's end could run before the lock was
    // taken and prove nothing.
    std::promise<void> tick_done;
    std::promise<void> holding;
    std::thread slow_tick([&] {
      auto engine = state.engine->lock();
      holding.set_value();
      tick_done.get_future().wait();
    });
    holding.get_future().wait();
    // The end runs on its own thread, so that a wait for the lock shows up as a timeout and does
    // not hang the test.
    auto ended = std::async(std::launch::async, [&] {
      return std::string(ending) == "cancel" ? cancel_native_output_bake(host, folder, state, processes).ok()
                                             : finish_native_output_bake(host, folder, state, processes).ok();
    });
    const bool answered = ended.wait_for(20s) == std::future_status::ready;
    // The lock is released before the result is asserted. An early return would otherwise leave a
    // joinable thread and a future whose destructor waits for the blocked call.
    tick_done.set_value();
    slow_tick.join();
    ASSERT_TRUE(answered) << "the bake's end waited for the engine lock";
    EXPECT_TRUE(ended.get());
    // Once the tick is done the bake's scene goes.
    for (int waited = 0; waited < 2000 && !look().bakes.empty(); ++waited) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(look().bakes.empty());
    EXPECT_TRUE(look().encoders.empty());
  }
}

// The editor's page started again mid-bake: its bakes end with it, and the
// new page bakes the same output again.
TEST_F(NativeBakeCommandsTest, APageRestartEndsItsBakesAndTheOutputBakesAgain) {
  const std::string folder = prepare();
  ASSERT_TRUE(start(folder).ok());
  ASSERT_TRUE(frame(folder, 0).ok());
  end_every_bake(host, state, processes);
  EXPECT_TRUE(look().bakes.empty());
  EXPECT_TRUE(look().encoders.empty());
  // Uses the same folder as before. A leftover encoder would have this start refused as already
  // running.
  auto again = start(folder);
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_TRUE(frame(folder, 0).ok());
  ASSERT_TRUE(finish_native_output_bake(host, folder, state, processes).ok());
}

TEST_F(NativeBakeCommandsTest, EveryRefusedStartLeavesTheEngineAsItWas) {
  const std::string folder = prepare();
  // All cases run on one engine and are compared with this one look, so a trace left by one case
  // would also show in the following ones.
  const EngineLook before = look();
  struct Case {
    const char* name;
    std::function<Result<std::string>()> attempt;
  } cases[] = {
      {"zero width", [&] { return start(folder, 0); }},
      {"zero rate", [&] { return start(folder, kSide, 0.0); }},
      {"folder outside the cache", [&] { return start((temp.path() / "elsewhere").string()); }},
      {"no bake renderer",
       [&] {
         // Must be reset after the attempt, or the later cases would fail for this reason instead
         // of their own.
         record->renderer_failure = "failed to create surface";
         auto started = start(folder);
         record->renderer_failure.reset();
         return started;
       }},
      {"ffmpeg missing",
       [&] {
         // PATH points at a folder without ffmpeg for the length of this attempt. The successful
         // start at the end of the test needs the old value back.
         test_support::ScopedEnv path("PATH", (temp.path() / "data").string());
         return start(folder);
       }},
      {"no main window",
       [&] {
         EXPECT_TRUE(host.fake_window("main")->close().ok());
         auto started = start(folder);
         // The window is put back because the later start has to succeed.
         host.add_window({.label = "main"});
         return started;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.attempt().ok());
    EXPECT_EQ(look(), before);
  }

  // A second start for a folder whose bake runs: the running one stays as it is.
  ASSERT_TRUE(start(folder).ok());
  ASSERT_TRUE(frame(folder, 0).ok());
  const EngineLook running = look();
  // The refusal must come before anything of the running bake is replaced. The unchanged look and
  // the accepted frame 1 show that its scene and encoder carry on.
  EXPECT_EQ(start(folder).error(), "output bake encoder is already running for this directory");
  EXPECT_EQ(look(), running);
  ASSERT_TRUE(frame(folder, 1).ok());
}

}  // namespace
}  // namespace qiro::engine_testing
