#include <stdlib.h>

#include <chrono>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "media_tools/run_media_tool.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;

TEST(RunMediaTool, AnswersStandardOutputOnSuccess) {
  TempFolder t;
  const auto tool = t.script("ffprobe", R"(printf '%s|' "$@"; echo noise >&2)");
  auto out = qiro::run_media_tool("ffprobe", tool, {"-v", "error", "a b", ""});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "-v|error|a b||");  // each argument whole, no shell in between
}

TEST(RunMediaTool, FailureTexts) {
  TempFolder t;
  struct Case {
    const char* name;
    const char* tool_name;
    std::filesystem::path tool;
    std::optional<std::chrono::seconds> time_limit;
    const char* error;
  };
  const Case cases[] = {
      {"exit code", "ffmpeg", t.script("ffmpeg", R"(printf 'bad\377input\n  ' >&2; exit 3)"), std::nullopt,
       "ffmpeg failed: bad\xEF\xBF\xBDinput\n  "},
      {"not started", "ffprobe", t.path() / "nowhere/ffprobe", std::nullopt,
       "failed to run ffprobe: No such file or directory (os error 2)"},
      {"killed after a line", "ffmpeg", t.script("killed-line", R"(echo 'Press [q] to stop' >&2; kill -9 $$)"),
       std::nullopt,
       "ffmpeg failed: Press [q] to stop\nffmpeg was killed by signal 9"},
      {"killed midway", "ffmpeg", t.script("killed", R"(printf 'frame=  12' >&2; kill -TERM $$)"), std::nullopt,
       "ffmpeg failed: frame=  12\nffmpeg was killed by signal 15"},
      {"never ends", "ffprobe", t.script("stuck", "exec sleep 600"), std::chrono::seconds(1),
       "ffprobe did not finish within 1 s and was stopped"},
  };
  for (const auto& c : cases) {
    auto failed = qiro::run_media_tool(c.tool_name, c.tool, {}, c.time_limit);
    ASSERT_FALSE(failed.ok()) << c.name;
    EXPECT_EQ(failed.error(), c.error) << c.name;
  }
}

TEST(RunMediaTool, StandardInputIsTheNullDeviceAndNoDescriptorLeaks) {
  TempFolder t;
  // ls lists its own descriptors (not the shell's, which come and go while
  // the shell sets up a pipeline): cat ends at once on the null device, and
  // beside 0, 1 and 2 only the directory ls reads is open, at the lowest free
  // number, so an inherited descriptor would show as a fourth one.
  const auto tool = t.script("ffmpeg", "cat; exec ls /proc/self/fd");
  auto out = qiro::run_media_tool("ffmpeg", tool, {});
  ASSERT_TRUE(out.ok()) << out.error();
  std::istringstream listing(*out);
  std::set<int> descriptors;
  for (int fd; listing >> fd;) descriptors.insert(fd);
  EXPECT_EQ(descriptors, (std::set<int>{0, 1, 2, 3})) << *out;
}

TEST(RunMediaTool, LargeOutputOnBothStreamsDoesNotBlock) {
  TempFolder t;
  const auto tool = t.script("ffmpeg", "head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero; exit 1");
  auto run = qiro::run_media_tool_captured("ffmpeg", tool, {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes.size(), 2000000u);
  EXPECT_EQ(run->stderr_bytes.size(), 3000000u);
  EXPECT_EQ(run->status.code, 1);
}

TEST(MediaToolVersion, ExitCodeDecides) {
  TempFolder t;
  EXPECT_TRUE(qiro::media_tool_version(t.script("good", R"([ "$1" = -version ] && echo 'ffmpeg version 5')")));
  EXPECT_FALSE(qiro::media_tool_version(t.script("bad", "exit 1")));
  EXPECT_FALSE(qiro::media_tool_version(t.path() / "absent"));
}

}  // namespace
