/*
 * Points three environment variables at known folders and checks that asset_scope_roots returns
 * them in a fixed order, with the application's own folder name appended to the data folder alone.
 */
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "config/asset_scope.h"
#include "platform/system/paths.h"
#include "tests/support/scoped_env.h"

namespace {

using qiro::test_support::ScopedEnv;

TEST(AssetScope, HomeThenLocalDataThenResources) {
  ScopedEnv home("HOME", "/home/tester");
  ScopedEnv data("XDG_DATA_HOME", "/data");
  ScopedEnv resources(qiro::paths::kResourceDirVariable, "/opt/qiro");
  const std::vector<std::filesystem::path> expected = {"/home/tester", "/data/com.qiro.app", "/opt/qiro"};
  EXPECT_EQ(qiro::config::asset_scope_roots(), expected);
}

}  // namespace
