/*
 * Sends page requests through the real dispatcher to the window commands and compares the answers
 * as exact JSON text, so the order of keys counts. Before each test the fixture sets up two
 * monitors and a "main" window, and its helper waits for each answer before handing it back.
 */
#include <gtest/gtest.h>

#include "tests/windows/dispatch_fixture.h"
#include "tests/windows/monitor_fixture.h"

namespace qiro::windows {
namespace {

using testing::monitor;

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app.host.set_monitors({monitor("DP-1", 0, 0, 1920, 1080, 1.0), monitor(std::nullopt, -1280, 0, 1280, 720, 1.25)});
    app.host.set_primary_monitor(monitor("DP-1", 0, 0, 1920, 1080, 1.0));
    app.host.add_window({.label = "main"});
  }
  std::shared_ptr<webview::CapturedAnswer> call(const std::string& command,
                                                nlohmann::json args = nlohmann::json::object()) {
    auto answer = app.host.invoke(command, std::move(args));
    EXPECT_TRUE(answer->wait()) << command;
    return answer;
  }
  testing::DispatchedHost app;
};

TEST_F(WindowCommands, AnswersReachThePageInDeclarationOrder) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call("get_displays")->body(),
            R"([{"id":"0:0:1920x1080","name":"DP-1","width":1920,"height":1080,"x":0,"y":0,"scaleFactor":1.0,"isPrimary":true},)"
            R"({"id":"-1280:0:1280x720","name":"Display 2","width":1280,"height":720,"x":-1280,"y":0,"scaleFactor":1.25,"isPrimary":false}])");

  // An option sent as null is accepted. The label has two hyphens in a row: one ends the prefix,
  // the other is the minus of -1280.
  auto opened = call("open_projection_output_window", {{"displayId", "-1280:0:1280x720"}, {"deferVisibilityUntilNativePresent", nullptr}});
  ASSERT_TRUE(opened->ok()) << opened->body();
  EXPECT_EQ(opened->body(), R"({"label":"projection-output--1280-0-1280x720","displayId":"-1280:0:1280x720",)"
                            R"("width":1280,"height":720,"x":-1280,"y":0,"scaleFactor":1.25})");

  // Names the windows it closed, so it depends on the open call above.
  EXPECT_EQ(call("close_projection_output_windows")->body(), R"(["projection-output--1280-0-1280x720"])");
  EXPECT_EQ(call("restore_main_window")->body(), "null");
  ::testing::internal::GetCapturedStdout();
}

TEST_F(WindowCommands, ErrorsReachThePageAsTexts) {
  app.host.set_monitors({});
  ::testing::internal::CaptureStdout();
  auto none = call("open_projection_output_window");
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(none->ok());
  EXPECT_EQ(none->error(), "no display is available");

  auto wrong = call("open_projection_output_window", {{"displayId", 7}});
  // Searching backwards from position 0 can match only at the start, so this fixes the prefix and
  // leaves the wording after it open.
  EXPECT_EQ(wrong->error().rfind("invalid args `displayId` for command `open_projection_output_window`: ", 0), 0u)
      << wrong->error();
}

}  // namespace
}  // namespace qiro::windows
