/*
 * Checks the list of places where a media tool may lie and which of them wins.
 * locate_media_tool_in() takes the first candidate that is a file, and falls back to the bare tool
 * name, which leaves the search to PATH. The tests lay out real files, folders and links in a
 * temporary resource folder.
 */
#include <gtest/gtest.h>

#include "media_tools/locate_media_tool.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;

namespace fs = std::filesystem;

TEST(LocateMediaTool, CandidatesInSearchOrder) {
  const auto candidates = qiro::media_tool_candidates("/R", "ffprobe");
  // Within each parent folder the platform's subfolder comes before the folder itself, so a build
  // for this platform wins over a general one.
  const std::vector<fs::path> expected = {
      "/R/ffmpeg/linux-x86_64/ffprobe",           "/R/ffmpeg/ffprobe",
      "/R/resources/ffmpeg/linux-x86_64/ffprobe", "/R/resources/ffmpeg/ffprobe",
      "/R/bin/linux-x86_64/ffprobe",              "/R/bin/ffprobe",
      "/R/resources/bin/linux-x86_64/ffprobe",    "/R/resources/bin/ffprobe",
  };
  EXPECT_EQ(candidates, expected);
}

TEST(LocateMediaTool, EachToolFoundInItsOwnFolder) {
  TempFolder r;
  r.script("bin/ffmpeg", "exit 0");
  r.script("ffmpeg/linux-x86_64/ffprobe", "exit 0");
  EXPECT_EQ(qiro::locate_media_tool_in(r.path(), "ffmpeg"), r.path() / "bin/ffmpeg");
  EXPECT_EQ(qiro::locate_media_tool_in(r.path(), "ffprobe"), r.path() / "ffmpeg/linux-x86_64/ffprobe");
}

TEST(LocateMediaTool, FoldersAreSkippedAndLinksFollowed) {
  TempFolder r;
  // A folder sits at the very first candidate and must not hide the script at the second.
  fs::create_directories(r.path() / "ffmpeg/linux-x86_64/ffmpeg");
  r.script("ffmpeg/ffmpeg", "exit 0");
  EXPECT_EQ(qiro::locate_media_tool_in(r.path(), "ffmpeg"), r.path() / "ffmpeg/ffmpeg");

  r.script("elsewhere/ffprobe", "exit 0");
  fs::create_directories(r.path() / "resources/bin");
  fs::create_directories(r.path() / "bin");
  fs::create_symlink(r.path() / "elsewhere/ffprobe", r.path() / "resources/bin/ffprobe");
  // bin is searched before resources/bin, so the dangling link is met first and has to be passed
  // over.
  fs::create_symlink(r.path() / "missing", r.path() / "bin/ffprobe");  // dangling: not a file
  EXPECT_EQ(qiro::locate_media_tool_in(r.path(), "ffprobe"), r.path() / "resources/bin/ffprobe");
}

TEST(LocateMediaTool, BareNameWithoutCandidateOrResourceFolder) {
  TempFolder r;
  EXPECT_EQ(qiro::locate_media_tool_in(r.path(), "ffmpeg"), fs::path("ffmpeg"));
  EXPECT_EQ(qiro::locate_media_tool_in(qiro::make_error("no resource folder"), "ffprobe"), fs::path("ffprobe"));
}

}  // namespace
