// The hand-made project files that the front end's load-and-save test opens:
// the page receives each one's text exactly as it lies on disk.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/windows/dispatch_fixture.h"

namespace qiro::system_commands {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFileFixtures, LoadProjectFileAnswersEachFileTextUnchanged) {
  windows::testing::DispatchedHost app;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(QIRO_FIXTURE_DIR "/project_files")) {
    if (entry.path().extension() != ".qiro") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    auto answer = app.host.invoke("load_project_file", {{"path", entry.path().string()}});
    ASSERT_TRUE(answer->wait());
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(nlohmann::json::parse(answer->body()).get<std::string>(), test_support::read_file(entry.path()));
  }
  EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace qiro::system_commands
