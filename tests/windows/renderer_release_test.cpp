/*
 * Checks that an output window is destroyed only after the renderer drawing into it has been
 * dropped. FakeEngine visits its renderers on a thread of its own under engine_lock, and the
 * fixture sets drop_renderer as the release hook, so a test that holds the lock stalls the release
 * for as long as it likes. The RendererRelease tests start a close under the lock, check that the
 * destruction or a reopening is still waiting, then unlock and wait for the end. The last test
 * closes without a hook.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "windows/output_window_closing.h"
#include "windows/output_window_retirement.h"
#include "windows/projection_output_window.h"
#include "platform/webview/fake_host.h"
#include "tests/windows/monitor_fixture.h"

namespace qiro::windows {
namespace {

using namespace std::chrono_literals;

// Stands for the engine: renderers by window label behind the engine lock,
// drawn by a render loop of their own.
class FakeEngine {
 public:
  void add_renderer(std::shared_ptr<webview::FakeWindow> window) {
    std::lock_guard lock(engine_lock);
    renderers_[window->label()] = std::move(window);
  }
  // Runs as the release hook, so it blocks while a test or the render loop holds engine_lock.
  void drop_renderer(const std::string& label) {
    std::lock_guard lock(engine_lock);
    renderers_.erase(label);
  }
  size_t renderer_count() {
    std::lock_guard lock(engine_lock);
    return renderers_.size();
  }
  void start() {
    loop_ = std::thread([this] {
      while (running_) {
        {
          std::lock_guard lock(engine_lock);
          // Each pass counts closed windows that still have a renderer. One such find means that a
          // window was destroyed too early, and TearDown expects zero.
          for (const auto& [label, window] : renderers_) {
            if (window->closed()) ++draws_into_destroyed_windows;
          }
        }
        // Sleeps outside the lock, which gives drop_renderer a chance to take it between passes.
        std::this_thread::sleep_for(100us);
      }
    });
  }
  // The flag has to be cleared before join, or the loop would never end. Without a start() there
  // is no thread to join.
  ~FakeEngine() {
    running_ = false;
    if (loop_.joinable()) loop_.join();
  }

  // Public so that a test can hold it and act as a long render pass.
  std::mutex engine_lock;
  std::atomic<int> draws_into_destroyed_windows{0};

 private:
  std::map<std::string, std::shared_ptr<webview::FakeWindow>> renderers_;
  std::atomic<bool> running_{true};
  std::thread loop_;
};

// Polls every millisecond and returns as soon as the condition holds. After 30000 tries, at least
// 30 seconds, it checks one last time and gives up.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 30000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

class RendererRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    host.set_monitors({testing::monitor("HDMI-1", 0, 0, 1920, 1080)});
    main = host.add_window({.label = "main"});
    output = host.add_window({.label = "projection-output-0-0-1920x1080"});
    engine.add_renderer(output);
    engine.start();
    host.set_window_event_listener(make_app_exit_listener(host));
    output_window_retirement().set_renderer_release_hook(
        [this](const std::string& label) { engine.drop_renderer(label); });
  }
  void TearDown() override {
    // Waits for the release to finish, since it still needs the host and the engine, which are
    // destroyed with the fixture.
    EXPECT_TRUE(eventually([] { return !output_window_retirement().is_retiring("projection-output-0-0-1920x1080"); }));
    (void)host.post([] {});  // the release thread has left the host's loop
    // The hook captures this fixture and must be gone before the fixture is. Removing it before
    // the wait above could take it from a release still under way.
    output_window_retirement().set_renderer_release_hook(nullptr);
    EXPECT_EQ(engine.draws_into_destroyed_windows, 0);
  }
  webview::FakeHost host;
  FakeEngine engine;
  std::shared_ptr<webview::FakeWindow> main, output;
};

TEST_F(RendererRelease, CloseCommandNeverWaitsForTheEngineAndDestroysAfterTheRenderer) {
  ::testing::internal::CaptureStdout();
  // This thread keeps the lock during the close. If the command waited for the renderer to be
  // dropped, it would never return.
  std::unique_lock busy_engine(engine.engine_lock);  // a render tick in progress
  auto labels = close_projection_output_windows(host);
  ASSERT_TRUE(labels.ok());
  EXPECT_EQ(*labels, std::vector<std::string>{"projection-output-0-0-1920x1080"});
  EXPECT_FALSE(output->visible());
  EXPECT_FALSE(output->closed()) << "the renderer still holds the drawable";
  busy_engine.unlock();
  ASSERT_TRUE(eventually([&] { return output->closed(); }));
  // renderer_count takes engine_lock itself, so it may be called only after the unlock; std::mutex
  // cannot be locked twice by one thread.
  EXPECT_EQ(engine.renderer_count(), 0u);
  ::testing::internal::GetCapturedStdout();
}

TEST_F(RendererRelease, MainWindowCloseGoesAheadWhileOutputWindowsWaitForTheirRenderers) {
  ::testing::internal::CaptureStdout();
  std::unique_lock busy_engine(engine.engine_lock);
  EXPECT_TRUE(host.deliver_window_event({webview::WindowEventKind::CloseRequested, "main"}));
  EXPECT_FALSE(output->closed());
  busy_engine.unlock();
  ASSERT_TRUE(eventually([&] { return output->closed(); }));
  ::testing::internal::GetCapturedStdout();
}

TEST_F(RendererRelease, UserClosedOutputWindowIsHeldBackUntilItsRendererIsGone) {
  std::unique_lock busy_engine(engine.engine_lock);
  // close() reports success although the window is only hidden for now; the destruction follows
  // once the renderer has been dropped.
  ASSERT_TRUE(output->close().ok());
  EXPECT_FALSE(output->closed());
  EXPECT_FALSE(output->visible());
  busy_engine.unlock();
  ASSERT_TRUE(eventually([&] { return output->closed(); }));
  EXPECT_FALSE(main->closed());
  EXPECT_EQ(engine.renderer_count(), 0u);
}

TEST_F(RendererRelease, ReopeningDuringTheReleaseBuildsAFreshWindowAfterwards) {
  ::testing::internal::CaptureStdout();
  std::unique_lock busy_engine(engine.engine_lock);
  ASSERT_TRUE(close_projection_output_windows(host).ok());
  // Opening blocks until the old window has gone, and that needs the unlock below, so it has to
  // run on another thread.
  auto reopened = std::async(std::launch::async, [&] {
    return std::move(open_projection_output_window(host, std::nullopt, false)).wait();
  });
  EXPECT_EQ(reopened.wait_for(20ms), std::future_status::timeout) << "waits for the old window to go";
  busy_engine.unlock();
  auto answer = reopened.get();
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_TRUE(output->closed());
  ASSERT_EQ(host.built_windows().size(), 1u);
  auto fresh = host.fake_window("projection-output-0-0-1920x1080");
  // Both windows carry the same label, so the handles are compared to show that a new object was
  // built.
  EXPECT_NE(fresh, output);
  EXPECT_TRUE(fresh->visible());
  EXPECT_FALSE(fresh->closed());
}

TEST(RendererReleaseWithoutEngine, OutputWindowsCloseAtOnce) {
  webview::FakeHost host;
  auto output = host.add_window({.label = "projection-output-0-0-1920x1080"});
  ::testing::internal::CaptureStdout();
  // With no renderer to wait for, the window closes within the call, so the checks below need no
  // polling.
  ASSERT_TRUE(close_projection_output_windows(host).ok());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(output->closed());
  EXPECT_EQ(output->operations(), (std::vector<std::string>{"set_fullscreen(false)", "hide", "close"}));
}

}  // namespace
}  // namespace qiro::windows
