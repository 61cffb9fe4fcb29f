/*
 * Follows open_projection_output_window from request to answer against a FakeHost: a monitor is
 * chosen, the window work is posted to the main thread, a window is built or reused there, and the
 * result comes back to the caller. open_and_wait turns the pending answer into a plain Result, so
 * most tests read as one blocking call. They compare recorded operations, build options, printed
 * lines and error texts. Two tests queue the posted work and make their calls from other threads,
 * since a thread that waits cannot also run the queue.
 */
#include "windows/projection_output_window.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/webview/fake_host.h"
#include "tests/windows/monitor_fixture.h"

namespace qiro::windows {
namespace {

using testing::monitor;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Blocks until the request is answered. An empty wait() result becomes an error of its own, so
// tests handle a single Result. With queued posting it must not run on the thread that drains the
// queue, or it would wait forever.
Result<ProjectionOutputWindowInfo> open_and_wait(webview::Host& host, const std::optional<std::string>& display_id,
                                                 const std::optional<bool>& defer) {
  auto answer = std::move(open_projection_output_window(host, display_id, defer)).wait();
  if (!answer) return make_error("no answer");
  return std::move(*answer);
}

// The steps for the monitor at -1920,0, without show and set_focus, which depend on the defer
// argument. Position and size precede full screen, so the window is already placed on the chosen
// monitor when it fills it.
const std::vector<std::string> kFullConfiguration = {
    "set_decorations(false)", "set_shadow(false)", "set_skip_taskbar(true)", "set_position(-1920,0)",
    "set_size(1920x1080)",    "set_fullscreen(true)"};

class OpenProjectionOutputWindow : public ::testing::Test {
 protected:
  // The monitor at 0,0 comes first and is the fallback. Tests that ask for the one at -1920,0
  // therefore show that the key was used.
  void SetUp() override {
    host.set_monitors({monitor("eDP-1", 0, 0, 2560, 1600, 1.25), monitor("HDMI-1", -1920, 0, 1920, 1080, 1.0)});
  }
  webview::FakeHost host;
};

TEST(ChooseOutputMonitor, MatchesTheKeyElseTakesTheFirst) {
  const std::vector<webview::Monitor> monitors = {monitor("a", 0, 0, 1920, 1080), monitor("b", -1920, 0, 1920, 1080),
                                                  monitor("c", -1920, 0, 1920, 1080)};
  // Each case pairs a wanted key with the expected index. The last key has a trailing space: keys
  // must match exactly, so it counts as unknown and gives index 0.
  const std::pair<std::optional<std::string>, size_t> cases[] = {
      {std::nullopt, 0},
      {"0:0:1920x1080", 0},
      {"-1920:0:1920x1080", 1},  // two monitors with this rectangle: the first of them
      {"5:5:10x10", 0},          // unknown key: the first monitor, without notice
      {"-1920:0:1920x1080 ", 0},
  };
  for (const auto& [wanted, index] : cases) EXPECT_EQ(choose_output_monitor(monitors, wanted), index);
  // With no monitors there is no first one to fall back on, so the answer is empty with or without
  // a key.
  EXPECT_EQ(choose_output_monitor({}, std::nullopt), std::nullopt);
  EXPECT_EQ(choose_output_monitor({}, "0:0:1920x1080"), std::nullopt);
}

TEST_F(OpenProjectionOutputWindow, BuildsAHiddenBorderlessWindowThenShowsItFullScreen) {
  CaptureStdout();
  // Leaving defer out means the window is shown at once, just as with false.
  auto info = open_and_wait(host, "-1920:0:1920x1080", std::nullopt);
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(to_ordered_json(*info).dump(),
            R"({"label":"projection-output--1920-0-1920x1080","displayId":"-1920:0:1920x1080","width":1920,)"
            R"("height":1080,"x":-1920,"y":0,"scaleFactor":1.0})");

  ASSERT_EQ(host.built_windows().size(), 1u);
  const webview::WindowOptions built = host.built_windows()[0];
  EXPECT_EQ(built.label, "projection-output--1920-0-1920x1080");
  // The key goes into the query percent-encoded, so each colon becomes %3A while the minus sign
  // stays.
  EXPECT_EQ(built.url, "index.html?window=projection-output&displayId=-1920%3A0%3A1920x1080");
  EXPECT_EQ(built.title, "QIRO Output");
  // The window is built hidden and is shown only after it has been configured, so its intermediate
  // states are not seen.
  EXPECT_FALSE(built.visible);
  EXPECT_FALSE(built.decorations);
  EXPECT_FALSE(built.shadow);
  EXPECT_FALSE(built.resizable);
  EXPECT_TRUE(built.skip_taskbar);
  EXPECT_TRUE(built.transparent);
  ASSERT_TRUE(built.position.has_value());
  EXPECT_EQ(built.position->x, -1920);
  EXPECT_EQ(built.size.width, 1920);

  auto window = host.fake_window(built.label);
  auto expected = kFullConfiguration;
  // A window that is not deferred gets these two steps after the common ones.
  expected.insert(expected.end(), {"show", "set_focus"});
  EXPECT_EQ(window->operations(), expected);
  EXPECT_TRUE(window->visible());
  EXPECT_TRUE(window->fullscreen());

  // The whole text is compared, which fixes the order of the flow: request, choice, scheduling,
  // main-thread work, completion. set_shadow, set_skip_taskbar and set_focus have no started line;
  // they are also the steps whose failure does not end the command. A scale of 1.0 is printed as 1
  // here but as 1.0 in the JSON.
  EXPECT_EQ(out,
            "open_projection_output_window requested: display_id=Some(\"-1920:0:1920x1080\")\n"
            "open_projection_output_window monitors available: count=2\n"
            "open_projection_output_window selected display: label=projection-output--1920-0-1920x1080 "
            "display=-1920:0:1920x1080 size=1920x1080 position=-1920,0 scale=1\n"
            "open_projection_output_window scheduling window work\n"
            "projection output main-thread task started: label=projection-output--1920-0-1920x1080\n"
            "projection output window build started: label=projection-output--1920-0-1920x1080\n"
            "projection output window build completed: label=projection-output--1920-0-1920x1080\n"
            "projection output set_decorations(false) started: label=projection-output--1920-0-1920x1080\n"
            "projection output set_position started: label=projection-output--1920-0-1920x1080\n"
            "projection output set_size started: label=projection-output--1920-0-1920x1080\n"
            "projection output set_fullscreen(true) started: label=projection-output--1920-0-1920x1080\n"
            "projection output show started: label=projection-output--1920-0-1920x1080\n"
            "projection output opened: label=projection-output--1920-0-1920x1080 display=-1920:0:1920x1080 "
            "size=1920x1080 position=-1920,0 scale=1\n"
            "open_projection_output_window completed window work\n");
}

TEST_F(OpenProjectionOutputWindow, NoPreferenceTakesTheFirstMonitorAndPrintsScaleShortest) {
  CaptureStdout();
  auto info = open_and_wait(host, std::nullopt, std::nullopt);
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->label, "projection-output-0-0-2560x1600");
  EXPECT_EQ(info->scale_factor, 1.25);
  EXPECT_NE(out.find("display_id=None\n"), std::string::npos);
  EXPECT_NE(out.find("position=0,0 scale=1.25\n"), std::string::npos);
}

TEST_F(OpenProjectionOutputWindow, UnknownKeyAnswersTheFirstMonitorsKey) {
  // The answer carries the key of the monitor really used, so a caller can notice the fallback by
  // comparing it with the key it sent.
  auto info = open_and_wait(host, "100:100:800x600", false);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->display_id, "0:0:2560x1600");
}

TEST_F(OpenProjectionOutputWindow, DeferredWindowStaysHiddenAndIsStillReportedOpened) {
  CaptureStdout();
  auto info = open_and_wait(host, "-1920:0:1920x1080", true);
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(info.ok());
  auto window = host.fake_window(info->label);
  // The record ends with full screen: neither show nor set_focus was called.
  EXPECT_EQ(window->operations(), kFullConfiguration);
  EXPECT_FALSE(window->visible());
  EXPECT_NE(out.find("projection output remains hidden until native first present: label=" + info->label),
            std::string::npos);
  EXPECT_NE(out.find("projection output opened: label=" + info->label), std::string::npos);
}

TEST_F(OpenProjectionOutputWindow, SecondRequestReusesTheWindowAndConfiguresItAgain) {
  ASSERT_TRUE(open_and_wait(host, "-1920:0:1920x1080", std::nullopt).ok());
  auto window = host.fake_window("projection-output--1920-0-1920x1080");
  // Drops the steps of the first call, including its show, so that the comparison below covers the
  // second call alone.
  window->clear_operations();
  CaptureStdout();
  auto again = open_and_wait(host, "-1920:0:1920x1080", true);
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->label, "projection-output--1920-0-1920x1080");
  EXPECT_EQ(host.built_windows().size(), 1u);
  EXPECT_EQ(window->operations(), kFullConfiguration);
  EXPECT_TRUE(window->visible());  // deferring does not hide a window already shown
  EXPECT_NE(out.find("projection output window reused: label=projection-output--1920-0-1920x1080 "
                     "display=-1920:0:1920x1080\n"),
            std::string::npos);
}

TEST_F(OpenProjectionOutputWindow, OverlappingRequestsFromTwoThreadsBuildOneWindow) {
  // Posted tasks now stay queued until run_queued is called, so both requests can be pending at
  // the same time.
  host.set_post_mode(webview::FakeHost::PostMode::Queued);
  auto first = std::async(std::launch::async, [&] { return open_and_wait(host, std::nullopt, false); });
  auto second = std::async(std::launch::async, [&] { return open_and_wait(host, std::nullopt, false); });
  // This thread plays the main loop, running the queue between waits of 1 ms until both callers
  // have their answers. One run would not be enough, because either request may be posted after
  // it.
  while (first.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
         second.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    host.run_queued();
  }
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->label, b->label);
  // The tasks run one after the other on this thread, so the later one finds the window built by
  // the earlier one and reuses it.
  EXPECT_EQ(host.built_windows().size(), 1u);
}

TEST_F(OpenProjectionOutputWindow, FailuresThatEndTheCommand) {
  struct Case {
    const char* operation;
    const char* answer;
  };
  // Pairs the name of the operation that is made to fail with the full error expected. The error
  // also names the argument where the step has a fixed one.
  const Case cases[] = {
      {"set_decorations", "projection output set_decorations(false) failed: boom"},
      {"set_position", "projection output set_position failed: boom"},
      {"set_size", "projection output set_size failed: boom"},
      {"set_fullscreen", "projection output set_fullscreen(true) failed: boom"},
      {"show", "projection output show failed: boom"},
  };
  for (const auto& c : cases) {
    // A new host for each case keeps a planted failure from reaching the next one.
    webview::FakeHost fresh;
    fresh.set_monitors({monitor("eDP-1", 0, 0, 1920, 1080)});
    // The label is the one the call derives from the monitor above, so the call reuses this
    // window. That allows the failure to be planted before the command runs.
    auto window = fresh.add_window({.label = "projection-output-0-0-1920x1080", .visible = false});
    window->fail_operation(c.operation, "boom");
    CaptureStdout();
    auto info = open_and_wait(fresh, std::nullopt, std::nullopt);
    const std::string out = GetCapturedStdout();
    ASSERT_FALSE(info.ok()) << c.operation;
    EXPECT_EQ(info.error(), c.answer);
    EXPECT_FALSE(window->closed()) << "a failure never closes the window";
    // The completion line belongs to success only, so its absence shows that the command ended
    // early.
    EXPECT_EQ(out.find("completed window work"), std::string::npos);
  }
}

TEST_F(OpenProjectionOutputWindow, FailuresThatArePrintedAndPassed) {
  // Opened deferred first, to have a window on which failures can be planted. It is still hidden,
  // so visible() at the end proves that the second call got past the failing steps to show.
  ASSERT_TRUE(open_and_wait(host, std::nullopt, true).ok());
  auto window = host.fake_window("projection-output-0-0-2560x1600");
  for (const char* op : {"set_shadow", "set_skip_taskbar", "set_focus"}) window->fail_operation(op, "no wm");
  CaptureStderr();
  auto info = open_and_wait(host, std::nullopt, false);
  const std::string err = GetCapturedStderr();
  ASSERT_TRUE(info.ok()) << info.error();
  // The lines follow the order of the steps; set_focus comes last because it runs after show.
  EXPECT_EQ(err,
            "projection output set_shadow(false) failed: no wm\n"
            "projection output set_skip_taskbar(true) failed: no wm\n"
            "projection output set_focus failed: no wm\n");
  EXPECT_TRUE(window->visible());
}

TEST_F(OpenProjectionOutputWindow, FailuresBeforeAndAroundTheMainThread) {
  webview::FakeHost empty;
  auto none = open_and_wait(empty, std::nullopt, std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no display is available");
  EXPECT_TRUE(empty.built_windows().empty());

  empty.fail_monitors("no screen");
  EXPECT_EQ(open_and_wait(empty, std::nullopt, std::nullopt).error(), "no screen");

  // Here a monitor is found and the task runs, but building fails; the host's text is kept behind
  // a prefix that names the step.
  host.fail_build("cannot create webview");
  auto unbuilt = open_and_wait(host, std::nullopt, std::nullopt);
  EXPECT_EQ(unbuilt.error(), "failed to build projection output window: cannot create webview");
  // Cleared so that the next error can come only from the ended loop.
  host.fail_build(std::nullopt);

  // Done last, because this host refuses posted work from here on. The error then comes from
  // scheduling, before any window work starts.
  host.end_loop();
  EXPECT_EQ(open_and_wait(host, std::nullopt, std::nullopt).error(),
            std::string("projection output run_on_main_thread scheduling failed: label=projection-output-0-0-2560x1600 "
                        "error=") + webview::kLoopEndedError);
}

TEST_F(OpenProjectionOutputWindow, TaskDroppedUnrunAnswersClosedChannel) {
  host.set_post_mode(webview::FakeHost::PostMode::Queued);
  // The loop below waits until the task is in the queue. Ending the host's loop any earlier would
  // give the scheduling error instead of the closed channel.
  auto pending = std::async(std::launch::async, [&] { return open_and_wait(host, std::nullopt, false); });
  while (host.queued_count() == 0) std::this_thread::yield();
  host.end_loop();  // drops the queued task with its sending end
  auto info = pending.get();
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "projection output window creation was cancelled: channel closed");
}

}  // namespace
}  // namespace qiro::windows
