/*
 * Runs the program's start-up with its outer parts replaced: the application, the context builder
 * and the call that ends the process. start_up fills a StartupParts, calls run_startup and returns
 * the status that end_process was given. What start-up installs is checked from inside the fake
 * event loop, and what it does to files is checked after it returns. Environment variables point
 * the log path into temporary folders. Failures that end the process for real are run as death
 * tests.
 */
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/embedded_asset_table.h"
#include "app/startup/startup.h"
#include "platform/webview/fake_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace qiro::shell {
namespace {

namespace fs = std::filesystem;

using test_support::ScopedEnv;
using test_support::TempFolder;

// Start-up reaches the fake host through host(), and run() hands that same host to the loop. The
// loop therefore sees the windows and handlers start-up installed, and its return value is the
// application's exit status.
class FakeApplication : public Application {
 public:
  explicit FakeApplication(std::function<int(webview::FakeHost&)> loop) : loop_(std::move(loop)) {}
  webview::Host& host() override { return host_; }
  int run() override { return loop_(host_); }

 private:
  webview::FakeHost host_;
  std::function<int(webview::FakeHost&)> loop_;
};

GeneratedContext small_context() {
  GeneratedContext context;
  context.windows.push_back(webview::WindowOptions{.label = "main"});
  return context;
}

// Starts up with a fake application whose event loop runs `loop`; answers
// the exit status start-up ended the process with.
int start_up(std::function<int(webview::FakeHost&)> loop,
             std::function<Result<GeneratedContext>()> build_context = [] { return Result(small_context()); }) {
  // Stays empty if end_process is not called, which tells that case from an exit with status 0.
  std::optional<int> ended_with;
  StartupParts parts;
  // The given context is ignored. The loop is copied into the application, while the closure
  // itself refers to this function's locals and relies on run_startup being called within this
  // frame.
  parts.make_application = [&](GeneratedContext, const LaunchOptions&) -> Result<std::unique_ptr<Application>> {
    return std::unique_ptr<Application>(std::make_unique<FakeApplication>(loop));
  };
  parts.build_context = std::move(build_context);
  parts.end_process = [&](int status) { ended_with = status; };
  run_startup(parts);
  // A fatal ASSERT cannot be used in a function that returns a value, so a missing status is
  // recorded here and answered as -1.
  EXPECT_TRUE(ended_with.has_value());
  return ended_with.value_or(-1);
}

int quiet_loop(webview::FakeHost&) { return 0; }

TEST(Startup, RemovesTheOldPreviewLogUnderLocalAppData) {
  TempFolder base;
  ScopedEnv local_app_data("LOCALAPPDATA", base.path().string());
  fs::create_directories(base.path() / "com.qiro.app");
  const fs::path log = base.path() / "com.qiro.app" / "preview_diagnostics.log";
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before start-up runs.
  std::ofstream(log) << "old";
  EXPECT_EQ(preview_diagnostics_log_path(), log);

  start_up(quiet_loop);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(fs::exists(base.path() / "com.qiro.app"));
}

TEST(Startup, UsesTheTemporaryFolderWithoutLocalAppDataAndCreatesNothing) {
  TempFolder temp;
  ScopedEnv local_app_data("LOCALAPPDATA", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", temp.path().string());
  EXPECT_EQ(preview_diagnostics_log_path(), temp.path() / "com.qiro.app" / "preview_diagnostics.log");

  start_up(quiet_loop);
  // Looking for a log that does not exist must not leave the com.qiro.app folder behind.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// The checks run inside the loop, the point where the windows and the dispatcher must already be
// in place. The 3 it returns has to come out as the process status.
TEST(Startup, TheEventLoopFindsTheWindowsAndTheDispatcherInstalled) {
  const int status = start_up([](webview::FakeHost& host) {
    EXPECT_TRUE(host.find_window("main"));
    auto ram = host.invoke("get_system_ram_bytes");
    EXPECT_TRUE(ram->wait());
    EXPECT_TRUE(ram->ok());
    auto invalid = host.invoke("read_image_file");
    EXPECT_TRUE(invalid->wait());
    EXPECT_EQ(invalid->error(),
              "invalid args `path` for command `read_image_file`: command read_image_file missing required key path");
    // A close request reaches the listener and goes ahead.
    EXPECT_TRUE(host.deliver_window_event({webview::WindowEventKind::CloseRequested, "main"}));
    return 3;
  });
  EXPECT_EQ(status, 3);
}

TEST(Startup, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  std::optional<size_t> stack_bytes;
  std::optional<bool> on_calling_thread;
  const auto caller = pthread_self();
  start_up(quiet_loop, [&] {
    // Asks for the attributes of the thread that runs this builder, so the size is the one really
    // in use.
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    stack_bytes = size;
    on_calling_thread = pthread_equal(caller, pthread_self()) != 0;
    return Result(small_context());
  });
  // Comparing the optional with false also fails when the builder never ran, since an empty
  // optional is not equal to false.
  EXPECT_EQ(on_calling_thread, false);
  ASSERT_TRUE(stack_bytes);
  EXPECT_GE(*stack_bytes, kContextThreadStackBytes);
}

TEST(StartupDeathTest, AFailingContextEndsTheProcessWithStatus101) {
  // The threadsafe style runs the test program anew for the child instead of going on from a bare
  // fork, which matters because start-up uses a second thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The end_process that start_up supplies merely records a status, so the exit with 101 has to
  // come from elsewhere. The pattern is anchored at both ends: the message must be the whole of
  // standard error.
  EXPECT_EXIT(start_up(quiet_loop, [] { return Result<GeneratedContext>(make_error("icons are missing")); }),
              ::testing::ExitedWithCode(101),
              "^the generated application context failed during its creation: icons are missing\n$");
}

TEST(StartupDeathTest, AnApplicationThatCannotBeBuiltEndsTheProcessWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StartupParts parts;
  parts.make_application = [](GeneratedContext, const LaunchOptions&) -> Result<std::unique_ptr<Application>> {
    return make_error("cannot open display");
  };
  parts.build_context = [] { return Result(small_context()); };
  // Does nothing, so an exit with 101 cannot come from this call.
  parts.end_process = [](int) {};
  EXPECT_EXIT(run_startup(parts), ::testing::ExitedWithCode(101),
              "^error while running application: cannot open display\n$");
}

// The application is handed who the program is and what its windows may
// call; the webview layer knows neither on its own.
TEST(GeneratedContext, CarriesTheIdentityAndTheWindowGrants) {
  auto context = build_generated_context(config::embedded_front_end());
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->identifier, "com.qiro.app");
  // The grant check must be set before the lines below may call it. The main window may minimize
  // itself, while a projection output's window is refused the same command.
  ASSERT_TRUE(context->plugin_grants);
  EXPECT_TRUE(context->plugin_grants("main", "plugin:window|minimize"));
  EXPECT_FALSE(context->plugin_grants("projection-output-0-0-1920x1080", "plugin:window|minimize"));
}

}  // namespace
}  // namespace qiro::shell
