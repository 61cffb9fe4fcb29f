// The real host on a display (tests/e2e/native_e2e.sh runs this under Xvfb);
// skipped where there is none.
#include "config/identity.h"
#include "platform/webview/gtk_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace qiro::webview;

namespace {

// Gives nullptr when the host cannot be created, which SetUp turns into a failure. The asset
// callback finds nothing for any path, as these tests need windows but no page content.
std::unique_ptr<GtkHost> make_host() {
  GtkHostOptions options;
  options.app_identifier = qiro::config::kIdentifier;
  options.assets = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
  auto host = GtkHost::create(std::move(options));
  return host ? std::move(*host) : nullptr;
}

}  // namespace

// A skip in SetUp also keeps the test body from running, so the tests can use host_ without
// checking it.
class GtkHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    host_ = make_host();
    ASSERT_NE(host_, nullptr);
  }
  std::unique_ptr<GtkHost> host_;
};

// The window is built on the main thread, then a worker drives it while run() keeps the loop
// going. The worker's second close removes the last window and so lets run() return 0.
TEST_F(GtkHostTest, WindowsWorkFromOtherThreadsAndTheLoopEndsWithTheLastWindow) {
  WindowOptions options{.label = "projection-output-0-0-640x480", .title = "QIRO Output", .size = {320, 240},
                        .decorations = false, .skip_taskbar = true, .transparent = true, .visible = false};
  auto built = host_->build_window(options);
  ASSERT_TRUE(built) << built.error();
  auto window = *built;
  EXPECT_EQ(host_->find_window(options.label), window);
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(window->inner_size()->width, 320u);

  bool prevented_once = false;
  host_->set_window_event_listener([&](const WindowEvent& event, CloseRequestApi* api) {
    // Prevents the first close request only. Without the flag the second one would be refused too
    // and run() would not end.
    if (event.kind == WindowEventKind::CloseRequested && !prevented_once) {
      prevented_once = true;
      api->prevent_close();
    }
  });

  std::vector<std::string> failures;
  std::thread worker([&] {
    auto check = [&](const char* what, const qiro::Result<void>& result) {
      if (!result) failures.push_back(std::string(what) + ": " + result.error());
    };
    EXPECT_FALSE(host_->is_main_thread());
    check("set_position", window->set_position({0, 0}));
    check("set_size", window->set_size({640, 480}));
    check("show", window->show());
    check("close (prevented)", window->close());
    bool still_there = false;
    // call_on_main returns after the task has run, so the task may write to a local variable by
    // reference. It also shows that the window outlived the first close.
    check("call_on_main", host_->call_on_main([&] { still_there = host_->find_window(options.label) != nullptr; }));
    if (!still_there) failures.push_back("the prevented close closed the window");
    check("close", window->close());
  });
  const int status = host_->run();  // ends when the window is gone
  worker.join();
  EXPECT_EQ(status, 0);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty vector. The join above makes the worker's entries visible here.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(prevented_once);
  EXPECT_EQ(host_->find_window(options.label), nullptr);
  // The test still holds the window object, but after the close its calls give errors instead of
  // values.
  EXPECT_EQ(window->inner_size().ok(), false);  // closed

  auto late = host_->post([] {});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), kLoopEndedError);
  // Off the main thread this call would normally wait for the loop. With the loop over it must
  // fail at once, or the join would hang.
  std::thread([&] { EXPECT_FALSE(host_->call_on_main([] {})); }).join();
}

TEST_F(GtkHostTest, MonitorsInPhysicalPixelsAndExitStatus) {
  auto monitors = host_->available_monitors();
  ASSERT_TRUE(monitors);
  ASSERT_FALSE(monitors->empty());
  EXPECT_GT(monitors->front().size.width, 0u);
  ASSERT_TRUE(host_->primary_monitor());
  // Posted before run() starts, so it waits until the loop is running. The window stays open, so
  // the status 3 comes from exit and not from a last window closing.
  EXPECT_TRUE(host_->post([this] { host_->exit(3); }));
  ASSERT_TRUE(host_->build_window({.label = "main", .visible = false}));
  EXPECT_EQ(host_->run(), 3);
}
