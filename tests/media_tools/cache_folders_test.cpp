/*
 * Checks how a cache kind becomes a folder under the app's local data folder, and how cache
 * folders are created and emptied. The clearing tests build real trees in a temporary folder and
 * then look at both sides: what must be gone from the cache and what must survive outside it.
 * Failures are compared with the exact system text and error number.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "media_tools/cache_folders.h"
#include "platform/webview/fake_host.h"
#include "tests/support/permission_checks.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::ScopedPermissionChecks;
using qiro::test_support::TempFolder;

namespace fs = std::filesystem;

TEST(CacheFolders, KindsAndTheirFolders) {
  qiro::webview::FakeHost host;
  host.set_app_local_data_dir(fs::path("/data/com.qiro.app"));
  EXPECT_EQ(*qiro::cache_dir_for_kind(host, "output-bakes"), "/data/com.qiro.app/output-bakes");
  EXPECT_EQ(*qiro::cache_dir_for_kind(host, "video-proxies"), "/data/com.qiro.app/video-proxies");
  EXPECT_EQ(*qiro::cache_dir_for_kind(host, "native-optimized"), "/data/com.qiro.app/native-optimized");
  EXPECT_EQ(qiro::cache_dir_for_kind(host, "thumbnails").error(), "unknown cache kind: thumbnails");
  // With a valid kind the host's own error comes back unchanged.
  host.set_app_local_data_dir(qiro::make_error("no local data folder"));
  EXPECT_EQ(qiro::cache_dir_for_kind(host, "video-proxies").error(), "no local data folder");
}

TEST(ClearFolder, EmptiesTheFolderAndKeepsIt) {
  TempFolder t;
  const fs::path cache = t.path() / "video-proxies";
  // The folder does not exist yet: clearing it counts as success.
  ASSERT_TRUE(qiro::clear_folder_contents(cache).ok());
  EXPECT_FALSE(fs::exists(cache));  // nothing created

  fs::create_directories(cache / "a" / "b");
  std::ofstream(cache / "a" / "b" / "deep.mp4") << "x";
  std::ofstream(cache / "top.webm") << "x";
  ASSERT_TRUE(qiro::clear_folder_contents(cache).ok());
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_TRUE(fs::is_empty(cache));
}

TEST(ClearFolder, NeverFollowsALinkOutOfTheCache) {
  TempFolder t;
  const fs::path cache = t.path() / "native-optimized";
  const fs::path outside = t.path() / "projects";
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "show.qiro") << "keep";
  std::ofstream(outside / "inner" / "clip.mov") << "keep";
  fs::create_directories(cache / "nested");
  // Links to a folder at the top and one level down, and a link to a file, cover both the first
  // pass and the descent. Removing a link must leave its target whole.
  fs::create_directory_symlink(outside, cache / "to-projects");
  fs::create_directory_symlink(outside, cache / "nested" / "to-projects");
  fs::create_symlink(outside / "show.qiro", cache / "show-link");
  ASSERT_TRUE(qiro::clear_folder_contents(cache).ok());
  EXPECT_TRUE(fs::is_empty(cache));
  EXPECT_TRUE(fs::exists(outside / "show.qiro"));
  EXPECT_TRUE(fs::exists(outside / "inner" / "clip.mov"));
}

TEST(ClearFolder, AFailedRemovalAnswersTheSystemText) {
  TempFolder t;
  const fs::path cache = t.path() / "c";
  fs::create_directories(cache / "locked");
  std::ofstream(cache / "locked" / "f") << "x";
  // Deleting an entry needs write permission on its folder. Read and execute remain, so "locked"
  // can still be listed and the failure comes from removing f.
  fs::permissions(cache / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  auto cleared = [&] {
    // The guard lasts for this one call and ends with the lambda.
    ScopedPermissionChecks as_the_bits_say;
    return qiro::clear_folder_contents(cache);
  }();
  // Restored before the assertions, since a failed ASSERT returns at once and would leave a folder
  // whose content cannot be deleted.
  fs::permissions(cache / "locked", fs::perms::owner_all);
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(cache / "locked" / "f"));
}

TEST(CreateFolder, MakesParentsAndReportsTheSystemText) {
  TempFolder t;
  EXPECT_TRUE(qiro::create_folder(t.path() / "a" / "b" / "c").ok());
  EXPECT_TRUE(fs::is_directory(t.path() / "a" / "b" / "c"));
  std::ofstream(t.path() / "file") << "x";
  // A parent that is a regular file gives ENOTDIR, which is 20 on Linux.
  EXPECT_EQ(qiro::create_folder(t.path() / "file" / "sub").error(), "Not a directory (os error 20)");
}

}  // namespace
