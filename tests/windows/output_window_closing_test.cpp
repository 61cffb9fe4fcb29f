/*
 * Checks how projection output windows are closed, by the close command and by the application
 * exit listener, and how restore_main_window sizes and places the main window. The WindowClosing
 * tests share a FakeHost with a main window, two output windows and one near-miss label, and read
 * the operations that each FakeWindow recorded. The command stops at its first error, while the
 * exit listener prints errors and carries on. Where printed text matters, it is captured around
 * the call.
 */
#include "windows/output_window_closing.h"

#include <gtest/gtest.h>

#include "windows/main_window.h"
#include "platform/webview/fake_host.h"

namespace qiro::windows {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The steps an output window goes through, in order. Comparing a window's whole record with this
// list also rules out extra or repeated calls.
const std::vector<std::string> kCloseSteps = {"set_fullscreen(false)", "hide", "close"};

class WindowClosing : public ::testing::Test {
 protected:
  void SetUp() override {
    main = host.add_window({.label = "main"});
    // The label joins x, y and size with hyphens after the prefix, so an x of -1920 gives two
    // hyphens in a row.
    left = host.add_window({.label = "projection-output--1920-0-1920x1080"});
    right = host.add_window({.label = "projection-output-0-0-1920x1080"});
    host.add_window({.label = "projection-outpu"});  // 16 characters: not an output window
    host.set_window_event_listener(make_app_exit_listener(host));
  }
  webview::FakeHost host;
  // Shared handles, so a window's operations and closed state stay readable after it has closed.
  std::shared_ptr<webview::FakeWindow> main, left, right;
};

TEST_F(WindowClosing, CloseCommandClosesEveryOutputWindowAndAnswersTheLabels) {
  CaptureStdout();
  auto labels = close_projection_output_windows(host);
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(labels.ok()) << labels.error();
  ASSERT_EQ(labels->size(), 2u);
  // The expected text takes the labels in the order of the answer, so the test does not depend on
  // which window the host lists first.
  EXPECT_EQ(out, "projection outputs closed: " + (*labels)[0] + ", " + (*labels)[1] + "\n");
  EXPECT_EQ(left->operations(), kCloseSteps);
  EXPECT_EQ(right->operations(), kCloseSteps);
  EXPECT_TRUE(left->closed() && right->closed());
  EXPECT_FALSE(main->closed());
  EXPECT_TRUE(host.fake_window("projection-outpu")->operations().empty());

  CaptureStdout();
  // Closed windows are no longer collected, so a second call succeeds with no labels. The line is
  // still printed, with nothing after the colon.
  auto again = close_projection_output_windows(host);
  EXPECT_EQ(GetCapturedStdout(), "projection outputs closed: \n");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->empty());
}

TEST_F(WindowClosing, CloseCommandStopsAtTheFirstFailure) {
  // The host is asked which window comes first. The failure has to sit on that one, or the second
  // window would already be closed when it strikes.
  const auto first_label = collect_projection_output_labels(host).at(0);
  auto first = host.fake_window(first_label);
  auto second = host.fake_window(collect_projection_output_labels(host).at(1));
  first->fail_operation("hide", "hide refused");
  CaptureStdout();
  auto labels = close_projection_output_windows(host);
  // The summary line is printed only after every window has closed, so a failure leaves stdout
  // empty.
  EXPECT_EQ(GetCapturedStdout(), "");
  ASSERT_FALSE(labels.ok());
  EXPECT_EQ(labels.error(), "hide refused");
  // A failing operation is recorded too: hide is the last entry, and close was not tried.
  EXPECT_EQ(first->operations(), (std::vector<std::string>{"set_fullscreen(false)", "hide"}));
  EXPECT_TRUE(second->operations().empty());
  EXPECT_FALSE(first->closed());
}

TEST_F(WindowClosing, MainWindowCloseRequestClosesOutputWindowsAndGoesAhead) {
  CaptureStdout();
  // The result tells whether the close request went ahead; the listener must not hold the main
  // window back.
  const bool went_ahead = host.deliver_window_event({webview::WindowEventKind::CloseRequested, "main"});
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(went_ahead);
  EXPECT_TRUE(left->closed() && right->closed());
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test. The order of the labels is left open.
  EXPECT_EQ(out.rfind("projection outputs closed on app exit: ", 0), 0u);
  EXPECT_NE(out.find("projection-output--1920-0-1920x1080"), std::string::npos);
  EXPECT_NE(out.find(", "), std::string::npos);
}

TEST_F(WindowClosing, OtherEventsAndOutputWindowClosesAreIgnored) {
  CaptureStdout();
  host.deliver_window_event({webview::WindowEventKind::Focused, "main"});
  ASSERT_TRUE(left->close().ok());  // the user closes one output window
  // The event names an output window instead of main, so the listener must leave the other output
  // window alone.
  host.deliver_window_event({webview::WindowEventKind::Destroyed, left->label()});
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(left->closed());
  EXPECT_TRUE(right->operations().empty());
}

// The page held the close request back (unsaved changes) and then ended the
// main window itself: no request passed the listener, the window's going
// closes the outputs.
TEST_F(WindowClosing, MainWindowEndedByItsPageClosesOutputWindows) {
  main->set_page_decides_close(true);
  CaptureStdout();
  ASSERT_TRUE(main->close().ok());
  // With the page deciding, close() succeeds without closing: one event goes to the page of main,
  // and the output windows stay until main has really gone.
  EXPECT_FALSE(main->closed());
  EXPECT_FALSE(left->closed() || right->closed());
  ASSERT_EQ(host.emitted().size(), 1u);
  EXPECT_EQ(host.emitted().front().event, webview::kCloseRequestedEvent);
  EXPECT_EQ(host.emitted().front().target_label, "main");
  ASSERT_TRUE(main->destroy().ok());
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(left->closed() && right->closed());
  EXPECT_EQ(out.rfind("projection outputs closed on app exit: ", 0), 0u);
}

TEST_F(WindowClosing, ExitListenerPrintsFailuresAndGoesOn) {
  // Two steps fail on the same window. Both lines are expected in step order, and the window must
  // still reach its close.
  left->fail_operation("set_fullscreen", "fs");
  left->fail_operation("hide", "hd");
  CaptureStderr();
  CaptureStdout();
  EXPECT_TRUE(host.deliver_window_event({webview::WindowEventKind::CloseRequested, "main"}));
  // Ends the stdout capture and drops the text, as only stderr is compared here.
  GetCapturedStdout();
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(err,
            "projection output exit set_fullscreen(false) failed: projection-output--1920-0-1920x1080: fs\n"
            "projection output exit hide failed: projection-output--1920-0-1920x1080: hd\n");
  EXPECT_TRUE(left->closed());
  EXPECT_TRUE(right->closed());
}

// With no output window the listener stays silent, unlike the close command, which prints its line
// even for an empty list.
TEST(ExitListener, NoOutputWindowPrintsNothing) {
  webview::FakeHost host;
  host.add_window({.label = "main"});
  host.set_window_event_listener(make_app_exit_listener(host));
  CaptureStdout();
  EXPECT_TRUE(host.deliver_window_event({webview::WindowEventKind::CloseRequested, "main"}));
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(RestoreMainWindow, ResizesThenCentresOnTheWorkArea) {
  webview::FakeHost host;
  EXPECT_EQ(restore_main_window(host).error(), "main application window is not available");

  auto main = host.add_window({.label = "main"});
  ASSERT_TRUE(restore_main_window(host).ok());
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"set_logical_size(1280x800)", "center"}));

  // Cleared so that the next comparison covers this call alone. A failed resize ends the call
  // before it centres.
  main->clear_operations();
  main->fail_operation("set_logical_size", "too big");
  EXPECT_EQ(restore_main_window(host).error(), "too big");
  EXPECT_EQ(main->operations(), std::vector<std::string>{"set_logical_size(1280x800)"});

  // On a scaled monitor whose work area leaves room for a panel on the left.
  auto placed = webview::FakeHost();
  auto on_monitor = placed.add_window({.label = "main"});
  webview::Monitor monitor;
  monitor.size = {2880, 1800};
  monitor.scale_factor = 1.5;
  monitor.work_area_position = {60, 0};
  monitor.work_area_size = {2820, 1800};
  // With a monitor known, the position is worked out in pixels and set directly. The window above
  // had no monitor and was placed with center.
  on_monitor->set_monitor(monitor);
  on_monitor->set_scale_factor(1.5);
  ASSERT_TRUE(restore_main_window(placed).ok());
  // 1280 x 800 at 1.5 is 1920 x 1200 pixels: (2820 - 1920) / 2 + 60, (1800 - 1200) / 2.
  EXPECT_EQ(on_monitor->operations(), (std::vector<std::string>{"set_logical_size(1280x800)", "set_position(510,300)"}));

  // A 1366 x 768 screen whose panel takes 27 px at the top: the window keeps
  // its width and gets the work area's height, centred in it.
  auto small = webview::FakeHost();
  auto on_small = small.add_window({.label = "main"});
  webview::Monitor laptop;
  laptop.size = {1366, 768};
  laptop.work_area_position = {0, 27};
  laptop.work_area_size = {1366, 741};
  // x is (1366 - 1280) / 2 = 43. The height of 800 is cut to 741, which leaves no spare room, so y
  // is the top of the work area, 27.
  on_small->set_monitor(laptop);
  ASSERT_TRUE(restore_main_window(small).ok());
  EXPECT_EQ(on_small->operations(), (std::vector<std::string>{"set_logical_size(1280x741)", "set_position(43,27)"}));

  auto other = webview::FakeHost();
  auto centred_fails = other.add_window({.label = "main"});
  // This window has no monitor either, so placing it goes through center, whose error becomes the
  // answer.
  centred_fails->fail_operation("center", "no monitor");
  EXPECT_EQ(restore_main_window(other).error(), "no monitor");
}

}  // namespace
}  // namespace qiro::windows
