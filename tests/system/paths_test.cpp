/*
 * Checks where the program looks for its local data, resources and temporary files. The answers
 * depend on environment variables and on which folders exist, so each test sets the variables
 * through scoped guards and uses temporary folders where the disk matters.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/system/paths.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using qiro::paths::app_local_data_dir;
using qiro::test_support::ScopedEnv;
using qiro::test_support::TempFolder;

TEST(Paths, LocalDataFollowsXdgDataHome) {
  ScopedEnv data_home("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(*app_local_data_dir("com.qiro.app"), fs::path("/data/home/com.qiro.app"));
}

TEST(Paths, LocalDataFallsBackToHomeWhenXdgIsUnsetEmptyOrRelative) {
  ScopedEnv home("HOME", "/home/tester");
  // The cast gives the list one element type, const char*; a bare nullptr would not match the
  // strings. The null value unsets the variable.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    ScopedEnv data_home("XDG_DATA_HOME", value);
    EXPECT_EQ(*app_local_data_dir("com.qiro.app"), fs::path("/home/tester/.local/share/com.qiro.app"))
        << (value ? value : "(unset)");
  }
}

TEST(Paths, AskingForTheLocalDataFolderCreatesNothing) {
  TempFolder temp;
  // Named but not made, so its later existence would show that the question itself created it.
  const fs::path base = temp / "data";
  ScopedEnv data_home("XDG_DATA_HOME", base.c_str());
  ASSERT_TRUE(app_local_data_dir("com.qiro.app").ok());
  EXPECT_FALSE(fs::exists(base));
}

TEST(Paths, ResourceFolderIsTheExecutablesOrTheSourceTreesUnlessOverridden) {
  {
    // This test runs from a build folder, which holds no resources of its own.
    ScopedEnv unset(qiro::paths::kResourceDirVariable, nullptr);
    ASSERT_TRUE(qiro::paths::resource_dir().ok());
    EXPECT_TRUE(fs::is_directory(*qiro::paths::resource_dir() / "preset-media"));
  }
  // The guard in the block above has ended by now, so the two settings of this variable do not
  // overlap.
  ScopedEnv overridden(qiro::paths::kResourceDirVariable, "/opt/qiro-resources");
  EXPECT_EQ(*qiro::paths::resource_dir(), fs::path("/opt/qiro-resources"));
}

TEST(Paths, AnInstalledProgramsFolderHoldsItsResources) {
  TempFolder temp;
  const fs::path installed = temp / "installed";
  const fs::path build = temp / "build";
  const fs::path source = temp / "source" / "resources";
  // preset-media is what marks a folder as holding resources. With it the program's own folder is
  // chosen; without it the source tree's is, if that exists; if neither fits, the answer is the
  // program's folder again.
  fs::create_directories(installed / "preset-media");
  fs::create_directories(build);
  fs::create_directories(source);
  EXPECT_EQ(qiro::paths::resource_dir_for(installed, source), installed);
  EXPECT_EQ(qiro::paths::resource_dir_for(build, source), source);
  EXPECT_EQ(qiro::paths::resource_dir_for(build, temp / "gone"), build);
}

TEST(Paths, TempFolderHonoursTmpdir) {
  {
    ScopedEnv tmpdir("TMPDIR", "/var/tmp/qiro");
    EXPECT_EQ(qiro::paths::temp_dir(), fs::path("/var/tmp/qiro"));
  }
  // With TMPDIR unset the answer is /tmp.
  ScopedEnv tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(qiro::paths::temp_dir(), fs::path("/tmp"));
}

}  // namespace
