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
  EXPECT_EQ(*app_local_data_dir(), fs::path("/data/home/com.qiro.app"));
}

TEST(Paths, LocalDataFallsBackToHomeWhenXdgIsUnsetEmptyOrRelative) {
  ScopedEnv home("HOME", "/home/tester");
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    ScopedEnv data_home("XDG_DATA_HOME", value);
    EXPECT_EQ(*app_local_data_dir(), fs::path("/home/tester/.local/share/com.qiro.app"))
        << (value ? value : "(unset)");
  }
}

TEST(Paths, AskingForTheLocalDataFolderCreatesNothing) {
  TempFolder temp;
  const fs::path base = temp / "data";
  ScopedEnv data_home("XDG_DATA_HOME", base.c_str());
  ASSERT_TRUE(app_local_data_dir().ok());
  EXPECT_FALSE(fs::exists(base));
}

TEST(Paths, ResourceFolderIsTheExecutablesUnlessOverridden) {
  {
    ScopedEnv unset(qiro::paths::kResourceDirVariable, nullptr);
    EXPECT_EQ(*qiro::paths::resource_dir(), fs::canonical("/proc/self/exe").parent_path());
  }
  ScopedEnv overridden(qiro::paths::kResourceDirVariable, "/opt/qiro-resources");
  EXPECT_EQ(*qiro::paths::resource_dir(), fs::path("/opt/qiro-resources"));
}

TEST(Paths, TempFolderHonoursTmpdir) {
  {
    ScopedEnv tmpdir("TMPDIR", "/var/tmp/qiro");
    EXPECT_EQ(qiro::paths::temp_dir(), fs::path("/var/tmp/qiro"));
  }
  ScopedEnv tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(qiro::paths::temp_dir(), fs::path("/tmp"));
}

}  // namespace
