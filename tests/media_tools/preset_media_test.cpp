/*
 * Checks how preset media folders are chosen, scanned and admitted to the asset scope. Most tests
 * build a small tree in a temp folder, scan it and compare both the entries and the folders handed
 * to the callback; one scans the presets in the source tree instead. Symbolic links play a large
 * part: they make one folder reachable by two names, form a loop, or lead into and out of the
 * resource folder.
 */
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "media_tools/preset_media.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;

namespace fs = std::filesystem;

// Creates the parent folders first, since ofstream does not. The content is a single "x", so a
// scan that lists these files must be going by name, not by content.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// Turns entries into JSON text, so that comparing lines also checks the key order, path before
// folder.
std::vector<std::string> describe(const std::vector<qiro::PresetMediaEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& entry : entries) lines.push_back(qiro::to_ordered_json(entry).dump());
  return lines;
}

TEST(PresetMedia, RootsInOrder) {
  // The first folder yields one root and the second yields two, in the order in which they take
  // precedence during a scan.
  const auto roots = qiro::preset_media_roots(fs::path("/srv/app"), fs::path("/opt/qiro"));
  const std::vector<fs::path> expected = {"/srv/app/resources/preset-media", "/opt/qiro/preset-media",
                                          "/opt/qiro/resources/preset-media"};
  EXPECT_EQ(roots, expected);
  // When neither folder is known the result is an empty list, not an error.
  EXPECT_EQ(qiro::preset_media_roots(qiro::make_error("gone"), qiro::make_error("gone")).size(), 0u);
}

TEST(PresetMedia, ListsMediaFilesWithTheirFolders) {
  TempFolder t;
  const fs::path root = t.path() / "preset-media";
  touch(root / "Intro" / "Loop.MP4");
  touch(root / "Intro" / "Deeper" / "b.webm");
  touch(root / "tone.wav");
  touch(root / "Alpha.PNG");
  touch(root / "readme.txt");
  touch(root / "noext");
  std::vector<fs::path> allowed;
  const auto entries = qiro::scan_preset_media_roots({root}, [&](const fs::path& dir) { allowed.push_back(dir); });
  // Upper-case extensions count as media and the paths keep their case, while readme.txt and noext
  // are dropped. Files directly in the root get the folder name "Preset".
  EXPECT_EQ(describe(entries),
            (std::vector<std::string>{
                R"({"path":")" + (root / "Intro" / "Loop.MP4").string() + R"(","folder":"Intro"})",
                R"({"path":")" + (root / "Intro" / "Deeper" / "b.webm").string() + R"(","folder":"Intro/Deeper"})",
                R"({"path":")" + (root / "Alpha.PNG").string() + R"(","folder":"Preset"})",
                R"({"path":")" + (root / "tone.wav").string() + R"(","folder":"Preset"})",
            }));
  // The callback receives the root once, not its subfolders.
  EXPECT_EQ(allowed, std::vector<fs::path>{root});
}

TEST(PresetMedia, EarlierRootsHideTheSameRelativeFileAndAFolderCountsOnce) {
  TempFolder t;
  const fs::path first = t.path() / "work" / "resources" / "preset-media";
  const fs::path second = t.path() / "res" / "preset-media";
  touch(first / "Intro" / "loop.mp4");
  // Differs from the first root's file only in case, so it counts as the same relative path and is
  // hidden.
  touch(second / "intro" / "LOOP.mp4");
  touch(second / "only-here.mov");
  fs::create_directories(t.path() / "res" / "resources");
  fs::create_directory_symlink(second, t.path() / "res" / "resources" / "preset-media");
  std::vector<fs::path> allowed;
  const auto entries = qiro::scan_preset_media_roots(
      {first, second, t.path() / "res" / "resources" / "preset-media", t.path() / "missing"},
      [&](const fs::path& dir) { allowed.push_back(dir); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, (first / "Intro" / "loop.mp4").string());
  EXPECT_EQ(entries[1].path, (second / "only-here.mov").string());
  // This list is what proves the linked root was skipped: scanning it again would still give two
  // entries, because its relative paths are already taken. The missing root is passed over without
  // an error.
  EXPECT_EQ(allowed, (std::vector<fs::path>{first, second}));
}

TEST(PresetMedia, ALinkBackUpTheTreeEndsTheScan) {
  TempFolder t;
  const fs::path root = t.path() / "preset-media";
  touch(root / "a" / "clip.mp4");
  // Following this link without a check would find the clip again as a/loop/a/clip.mp4, and so on
  // downwards.
  fs::create_directory_symlink(root, root / "a" / "loop");
  const auto entries = qiro::scan_preset_media_roots({root}, [](const fs::path&) {});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].folder, "a");
}

TEST(PresetMedia, TheShippedPresetsAreSmallMediaFiles) {
  const fs::path root = fs::path(QIRO_SOURCE_DIR) / "resources" / "preset-media";
  const auto entries = qiro::scan_preset_media_roots({root}, [](const fs::path&) {});
  // Without a minimum, an empty scan would pass the size check below with a total of 0.
  EXPECT_GE(entries.size(), 3u);
  uintmax_t total = 0;
  for (const auto& entry : entries) total += fs::file_size(entry.path);
  EXPECT_LT(total, 512u * 1024u);
}

}  // namespace

namespace {

TEST(PresetMedia, OnlyRootsInsideTheResourceFolderJoinTheAssetScope) {
  TempFolder t;
  const fs::path resources = t.path() / "res";
  const fs::path outside = t.path() / "etc";
  fs::create_directories(resources / "preset-media");
  fs::create_directories(resources / "media");
  fs::create_directories(outside);
  fs::create_directories(resources / "resources");
  fs::create_directory_symlink(outside, resources / "resources" / "preset-media");
  fs::create_directory_symlink(resources / "media", t.path() / "linked-in");
  // Expected paths are built on the canonical folder because the temp folder may itself be reached
  // through a link.
  const fs::path canonical_res = fs::canonical(resources);
  struct Case {
    fs::path root;
    qiro::Result<fs::path> resource_dir;
    std::optional<fs::path> allowed;  // nothing: refused
  };
  // The decision goes by where a root really leads, not by its spelling: a link inside the
  // resources that points out is refused, and one outside that points in is accepted under its
  // resolved path. A missing root or an unknown resource folder is refused too.
  const Case cases[] = {
      {resources / "preset-media", resources, canonical_res / "preset-media"},
      {resources / "resources" / "preset-media", resources, std::nullopt},  // a link to elsewhere
      {t.path() / "linked-in", resources, canonical_res / "media"},         // a link into the resources
      {outside, resources, std::nullopt},
      {resources / "preset-media", qiro::make_error("no resource folder"), std::nullopt},
      {resources / "missing", resources, std::nullopt},
  };
  for (const auto& c : cases) {
    auto scoped = qiro::preset_root_for_asset_scope(c.root, c.resource_dir);
    // Turns a refusal into nullopt so that one comparison covers both outcomes.
    EXPECT_EQ(scoped ? std::optional<fs::path>(*scoped) : std::nullopt, c.allowed) << c.root;
  }
  EXPECT_EQ(qiro::preset_root_for_asset_scope(outside, resources).error(),
            "it lies outside the resource folder " + canonical_res.string());
}

}  // namespace
