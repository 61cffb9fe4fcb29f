/*
 * Checks which local files the webview may load, from request path to final verdict. A request
 * path first gives up its token, then its percent escapes, then resolves to a canonical path, and
 * an AssetScope judges only that last form. The scope holds whole folders and single files, and
 * both kinds are tried here against real files and symlinks in a temporary tree. The order
 * matters: links and parent steps must be gone before folder containment is compared.
 */
#include "platform/webview/asset_scope.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/webview/asset_server.h"
#include "platform/webview/percent_encoding.h"
#include "tests/support/temp_folder.h"

using namespace qiro::webview;
namespace fs = std::filesystem;

// A plain text prefix is not enough: "/home/al" starts "/home/alice2/x.mp4", yet the component
// "al" differs from "alice2", so the answer is false. A trailing slash on the root changes
// nothing, and a relative path is within no absolute root.
TEST(AssetScope, PathWithinComparesWholeComponents) {
  struct Case {
    const char* root;
    const char* path;
    bool within;
  };
  const Case cases[] = {
      {"/home/al", "/home/al", true},        {"/home/al", "/home/al/x.mp4", true},
      {"/home/al", "/home/alice2/x.mp4", false}, {"/home/al", "/home", false},
      {"/home/al/", "/home/al/x", true},     {"/", "/etc/passwd", true},
      {"/home/al", "relative/x", false},     {"/home/al", "/home/al2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_within(c.root, c.path), c.within) << c.root << " vs " << c.path;
}

// The token must fill the whole first component and be followed by a path. An empty token matches
// nothing, so a server without one would not serve "/tok/x".
TEST(AssetScope, RequestPathNeedsTheToken) {
  EXPECT_EQ(asset_request_path("/tok/home/a.mp4", "tok"), "/home/a.mp4");
  EXPECT_EQ(asset_request_path("/tokx/home/a.mp4", "tok"), std::nullopt);
  EXPECT_EQ(asset_request_path("/home/a.mp4", "tok"), std::nullopt);
  EXPECT_EQ(asset_request_path("/tok", "tok"), std::nullopt);
  EXPECT_EQ(asset_request_path("/tok/x", ""), std::nullopt);
}

// The whole check as a request meets it: percent-decoding, canonical path,
// then the scope, over a small tree with Korean and percent-encoded names.
TEST(AssetScope, DecodedCanonicalPathsAgainstTheScope) {
  const qiro::test_support::TempFolder temp;
  const fs::path base = temp.path();
  const fs::path home = base / "home" / "al";
  fs::create_directories(home / "미디어");
  fs::create_directories(base / "home" / "alice2");
  fs::create_directories(base / "etc");
  std::ofstream(home / "미디어" / "클립 1.mp4") << "x";
  std::ofstream(home / "100%.png") << "x";
  std::ofstream(base / "home" / "alice2" / "x.mp4") << "x";
  // This file exists, so the parent-step cases below cannot be refused merely because nothing is
  // there: two steps up from home/al lead to base, and base/etc/passwd is real.
  std::ofstream(base / "etc" / "passwd") << "x";
  fs::create_symlink(base / "etc" / "passwd", home / "link-out");
  fs::create_symlink(home / "100%.png", home / "link-in");
  AssetScope scope;
  scope.allow(home);

  const std::string h = home.string();
  const std::string b = base.string();
  struct Case {
    std::string encoded;
    bool served;
  };
  const Case cases[] = {
      {h + "/%EB%AF%B8%EB%94%94%EC%96%B4/%ED%81%B4%EB%A6%BD%201.mp4", true},
      {h + "/미디어/클립 1.mp4", true},
      {h + "/100%25.png", true},
      {h + "/link-in", true},
      {h + "/../../etc/passwd", false},
      {h + "/%2E%2E/%2E%2E/etc/passwd", false},
      {h + "%2F..%2F..%2Fetc%2Fpasswd", false},
      {b + "/home/alice2/x.mp4", false},
      {h + "/link-out", false},
      {h + "/missing.mp4", false},
      {h + "/미디어", false},  // a folder is not a file
      {h + "/100%.png", false},  // malformed escape
  };
  for (const auto& c : cases) {
    auto decoded = percent_decode(c.encoded);
    // A malformed escape stops here with nullopt and never reaches the file system. An encoded
    // slash is already a separator by now, so "%2F..%2F" climbs just like "/../".
    auto file = decoded ? resolve_asset_path(*decoded) : std::nullopt;
    EXPECT_EQ(file && scope.allows(*file), c.served) << c.encoded;
  }
}

// A file the user chose elsewhere (another drive) is served alone: not its
// neighbours, not its folder, and a folder or a missing path is never let in.
TEST(AssetScope, SingleFilesAreServedAloneWhereverTheyLie) {
  const qiro::test_support::TempFolder temp;
  const fs::path drive = temp.path() / "media" / "usb";
  fs::create_directories(drive / "sub");
  std::ofstream(drive / "clip.mp4") << "x";
  std::ofstream(drive / "other.mp4") << "x";
  std::ofstream(drive / "sub" / "inner.mp4") << "x";
  fs::create_symlink(drive / "clip.mp4", temp.path() / "link.mp4");
  AssetScope scope;
  // What gets stored is the link's target, which is why clip.mp4 itself counts as served in the
  // table below.
  EXPECT_TRUE(scope.allow_file(temp.path() / "link.mp4"));  // the file it names is let in
  EXPECT_FALSE(scope.allow_file(drive));
  EXPECT_FALSE(scope.allow_file(drive / "missing.mp4"));
  // The wrapper turns a refusal into a message that tells a relative path from a path that is no
  // regular file.
  EXPECT_EQ(allow_asset_file_in(scope, "media/usb/clip.mp4").error(), "asset file must be an absolute path: media/usb/clip.mp4");
  EXPECT_EQ(allow_asset_file_in(scope, drive.string()).error(), "asset file is not an existing file: " + drive.string());
  for (const auto& [file, served] : std::vector<std::pair<fs::path, bool>>{
           {drive / "clip.mp4", true}, {drive / "other.mp4", false}, {drive / "sub" / "inner.mp4", false}}) {
    auto resolved = resolve_asset_path(file.string());
    ASSERT_TRUE(resolved) << file;
    EXPECT_EQ(scope.allows(*resolved), served) << file;
  }
  EXPECT_FALSE(scope.allows(fs::canonical(drive)));
}
