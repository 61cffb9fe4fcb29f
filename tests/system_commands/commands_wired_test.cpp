#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/windows/dispatch_fixture.h"

namespace qiro::system_commands {
namespace {

using test_support::TempFolder;
using test_support::write_file;

TEST(SystemCommandsWired, AnswerEncodingsAsThePageReceivesThem) {
  windows::testing::DispatchedHost app;
  TempFolder dir;
  write_file(dir / "empty.png", "");
  write_file(dir / "three.png", std::string("\x00\xFF\x0A", 3));
  auto call = [&](const std::string& command, nlohmann::json args) {
    auto answer = app.host.invoke(command, std::move(args));
    EXPECT_TRUE(answer->wait());
    return answer;
  };
  EXPECT_EQ(call("read_image_file", {{"path", (dir / "empty.png").string()}})->body(), "[]");
  EXPECT_EQ(call("read_image_file", {{"path", (dir / "three.png").string()}})->body(), "[0,255,10]");
  EXPECT_EQ(call("read_image_file", {{"path", (dir / "none.png").string()}})->error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(call("media_path_exists", {{"path", dir.path().string()}})->body(), "false");
  EXPECT_EQ(call("save_project_file", {{"path", (dir / "p.qiro").string()}, {"contents", "{}"}})->body(), "null");
  EXPECT_EQ(call("load_project_file", {{"path", (dir / "p.qiro").string()}})->body(), "\"{}\"");
  EXPECT_EQ(call("open_external_url", {{"url", "https://qiro.example"}})->error(), "external URL is not allowed");
  EXPECT_EQ(call("preview_diagnostic_log", {{"message", "m"}})->body(), "null");
  EXPECT_EQ(call("preview_diagnostic_log", {{"message", "m"}, {"details", {{"a", 1}}}})->body(), "null");
  auto fonts = nlohmann::json::parse(call("get_system_fonts", nlohmann::json::object())->body());
  EXPECT_TRUE(fonts.is_array() && !fonts.empty());
}

}  // namespace
}  // namespace qiro::system_commands
