/*
 * Runs the commands through the host's dispatcher, by name and with JSON arguments, and checks
 * what comes back as a JSON body or an error text. The first test fixes the encoding of each kind
 * of answer. The second loads project files and then asks the host which paths its asset scope
 * allows, since loading a project has that side effect besides returning text.
 */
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
  // The length is given because the first byte is NUL, which would end a plain C string at once.
  write_file(dir / "three.png", std::string("\x00\xFF\x0A", 3));
  // Waits before handing the answer back, so the checks below can read body() or error() straight
  // away.
  auto call = [&](const std::string& command, nlohmann::json args) {
    auto answer = app.host.invoke(command, std::move(args));
    EXPECT_TRUE(answer->wait());
    return answer;
  };
  EXPECT_EQ(call("read_image_file", {{"path", (dir / "empty.png").string()}})->body(), "[]");
  EXPECT_EQ(call("read_image_file", {{"path", (dir / "three.png").string()}})->body(), "[0,255,10]");
  EXPECT_EQ(call("read_image_file", {{"path", (dir / "none.png").string()}})->error(),
            "No such file or directory (os error 2)");
  // The folder exists, yet the answer is false: the command looks for files.
  EXPECT_EQ(call("media_path_exists", {{"path", dir.path().string()}})->body(), "false");
  // Has to come before the load below, which reads the file saved here. A command with nothing to
  // return answers null.
  EXPECT_EQ(call("save_project_file", {{"path", (dir / "p.qiro").string()}, {"contents", "{}"}})->body(), "null");
  // The body is JSON, so the two-character text {} arrives as a quoted string and not as an
  // object.
  EXPECT_EQ(call("load_project_file", {{"path", (dir / "p.qiro").string()}})->body(), "\"{}\"");
  EXPECT_EQ(call("open_external_url", {{"url", "https://qiro.example"}})->error(), "external URL is not allowed");
  EXPECT_EQ(call("preview_diagnostic_log", {{"message", "m"}})->body(), "null");
  EXPECT_EQ(call("preview_diagnostic_log", {{"message", "m"}, {"details", {{"a", 1}}}})->body(), "null");
  auto fonts = nlohmann::json::parse(call("get_system_fonts", nlohmann::json::object())->body());
  EXPECT_TRUE(fonts.is_array() && !fonts.empty());
}

// The media of a project the user opens may lie outside the configured scope
// (a second drive): each file it names that exists, of a media kind, joins
// the scope, and nothing beside it; a text that is no project names nothing.
TEST(SystemCommandsWired, OpeningAProjectLetsItsMediaFilesIn) {
  windows::testing::DispatchedHost app;
  TempFolder usb;
  for (const char* name : {"clip.mp4", "still.png", "tone.wav", "neighbour.mp4", "notes.txt", "other.mp4"}) write_file(usb / name, "x");
  auto item = [&](const char* type, const char* name) { return nlohmann::json{{"id", name}, {"type", type}, {"name", name}, {"path", (usb / name).string()}}; };
  // Three items qualify. The others each break one condition: gone.mp4 was not written, notes.txt
  // has no media extension although its type says video, and other.mp4 has the type sequence.
  const nlohmann::json project = {
      {"schemaVersion", 1},
      {"project",
       {{"id", "p"},
        {"name", "Show"},
        {"mediaItems", {item("video", "clip.mp4"), item("image", "still.png"), item("audio", "tone.wav"), item("video", "gone.mp4"), item("video", "notes.txt"), item("sequence", "other.mp4")}},
        {"sequences", nlohmann::json::array()}}}};
  write_file(usb / "show.qiro", project.dump(2));
  // Names other.mp4 as a video, but under schema version 2 and without the other project fields,
  // so the file must not count as a project.
  write_file(usb / "not-a-project.qiro", R"({"schemaVersion": 2, "project": {"mediaItems": [{"type": "video", "path": ")" + (usb / "other.mp4").string() + R"("}]}})");
  for (const char* file : {"show.qiro", "not-a-project.qiro"}) {
    auto answer = app.host.invoke("load_project_file", {{"path", (usb / file).string()}});
    ASSERT_TRUE(answer->wait());
    // Both loads succeed: a text that is no project is still returned as text and just adds
    // nothing to the scope.
    EXPECT_TRUE(answer->ok()) << answer->error();
  }
  for (const auto& [name, served] : std::vector<std::pair<const char*, bool>>{
           {"clip.mp4", true}, {"still.png", true}, {"tone.wav", true}, {"neighbour.mp4", false}, {"notes.txt", false}, {"other.mp4", false}, {"show.qiro", false}})
    EXPECT_EQ(app.host.asset_scope_allows(usb / name), served) << name;
}

}  // namespace
}  // namespace qiro::system_commands
