/*
 * These tests pin down how bake folders are named, prepared, resolved and logged to. The naming
 * and manifest functions are called directly with plain values. The BakeTest cases each start with
 * a fresh local-data folder and mostly go through the dispatched commands, then compare the files
 * on disk. Expected names with a hash suffix are literal, so a change to the naming scheme, which
 * would orphan existing bakes, shows up here.
 */
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "bake_fixture.h"
#include "bake/bake_folder.h"

namespace qiro::bake::testing {
namespace {

// Replacement goes by character, not by byte: "é" is two bytes in UTF-8 but gives one dash, and
// two Hangul syllables and a space give three. Letters outside ASCII count as replaceable, and an
// empty id becomes "item".
TEST(SanitizeBakeName, KeepsLettersDigitsAndUnderscoreOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"My Project", "My-Project"}, {"", "item"},     {"a.b", "a-b"}, {"a/b", "a-b"},
      {"é", "-"},                   {"..", "--"},     {"a_b:c-1", "a_b-c-1"},
      {"클립 1", "---1"},
  };
  for (auto [id, name] : cases) EXPECT_EQ(sanitize_bake_name(id), name) << id;
}

// An id that sanitising would change gets a dot and 16 hex digits appended. Sanitised text holds
// no dot, so "a.b" can never land in the folder of the plain id "a-b".
TEST(BakeFolderName, KeepsPlainIdsAndSetsTheOthersApartByTheirHash) {
  const std::pair<std::string, std::string> cases[] = {
      // The program's own ids name their folders as they always did.
      {"3f2b8c1e-9a4d-4e6f-8b1a-2c3d4e5f6a7b", "3f2b8c1e-9a4d-4e6f-8b1a-2c3d4e5f6a7b"},
      {"output-1", "output-1"},
      {"a-b", "a-b"},
      {"a_b", "a_b"},
      {"a.b", "a-b.d8adf075c6f6f6be"},
      {"a/b", "a-b.292c7e7badd84ae1"},
      {"My Project", "My-Project.d4add6c8efa6335a"},
      {"", "item.d1fba762150c532c"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(bake_folder_name(id), name) << id;
  // Long ids still give one folder name the system takes.
  const std::string long_plain(300, 'x');
  EXPECT_EQ(bake_folder_name(long_plain).size(), 255u);
  // Both ids share their first 300 characters and are cut to fit, so only a hash over the whole id
  // can tell them apart.
  EXPECT_NE(bake_folder_name(long_plain), bake_folder_name(long_plain + "y"));
  // Exactly 255 characters, the usual limit for a file name on Linux, still pass through
  // unchanged.
  EXPECT_EQ(bake_folder_name(std::string(255, 'x')), std::string(255, 'x'));
}

// All four ids sanitise to "a-b", so without the hash suffix they would share one folder.
TEST_F(BakeTest, ProjectsWhoseIdsSanitiseAlikeKeepTheirOwnBakes) {
  const std::string ids[] = {"a.b", "a/b", "a-b", "a b"};
  std::set<fs::path> folders;
  for (const auto& id : ids) {
    const fs::path folder = prepare(id, "out.1");
    // The id serves as the video's content, so reading it back later shows whose folder it is.
    write_file(folder / "output.mp4", id);
    folders.insert(folder);
  }
  EXPECT_EQ(folders.size(), std::size(ids));
  // A later bake of one resets only its own folder.
  prepare("a/b", "out.1");
  for (const auto& id : ids) {
    // The path is rebuilt from the naming function instead of reusing what prepare answered, which
    // also checks the layout of project folder, then output folder.
    const fs::path video = cache() / bake_folder_name(id) / bake_folder_name("out.1") / "output.mp4";
    if (id == "a/b") {
      EXPECT_FALSE(fs::exists(video));
    } else {
      EXPECT_EQ(read_file(video), id);
    }
  }
}

// Fixes the key order, the two-space indent and the absence of a final newline.
TEST(OutputBakeManifest, IsWrittenByteExact) {
  EXPECT_EQ(serialize_output_bake_manifest({"p 1", "out", "seq", 2.5, 29.97, 1920, 1080}),
            "{\n"
            "  \"projectId\": \"p 1\",\n"
            "  \"outputId\": \"out\",\n"
            "  \"sequenceId\": \"seq\",\n"
            "  \"duration\": 2.5,\n"
            "  \"fps\": 29.97,\n"
            "  \"width\": 1920,\n"
            "  \"height\": 1080\n"
            "}");
  const std::string whole = serialize_output_bake_manifest({"p\"é", "o", "s", 10, 30, 64, 36});
  EXPECT_NE(whole.find("\"projectId\": \"p\\\"é\",\n"), std::string::npos) << whole;
  EXPECT_NE(whole.find("\"duration\": 10.0,\n  \"fps\": 30.0,\n"), std::string::npos) << whole;
}

// Rows with several bad values prove the order: all zero but the height reports the size, and zero
// duration with zero fps reports the duration. NaN has its own row because it compares false with
// everything, so a plain "<= 0" test would let it pass.
TEST_F(BakeTest, PrepareChecksSizeThenDurationThenFps) {
  struct Case {
    double duration, fps;
    uint32_t width, height;
    const char* error;
  } cases[] = {
      {0, 0, 0, 36, "output bake size must be greater than zero"},
      {1, 30, 64, 0, "output bake size must be greater than zero"},
      {0, 0, 64, 36, "output bake duration must be greater than zero"},
      {-1, 30, 64, 36, "output bake duration must be greater than zero"},
      {INFINITY, 30, 64, 36, "output bake duration must be greater than zero"},
      {NAN, 30, 64, 36, "output bake duration must be greater than zero"},
      {1, 0, 1920, 36, "output bake fps must be greater than zero"},
      {1, -30, 64, 36, "output bake fps must be greater than zero"},
  };
  for (const auto& c : cases) {
    // JSON carries no NaN or infinity: the body is called directly for those.
    auto answer = prepare_output_bake_folder(host, "p", "o", "s", c.duration, c.fps, c.width, c.height);
    ASSERT_FALSE(answer) << c.error;
    EXPECT_EQ(answer.error(), c.error);
  }
  // No row may have created anything: the checks come before the first folder is made.
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(BakeTest, PrepareCreatesTheFolderAndAnswersItsPaths) {
  auto answer = ok(call("prepare_output_bake", {{"projectId", "My Project"}, {"outputId", "output-1"},
                                                {"sequenceId", "s"}, {"duration", 2.5}, {"fps", 29.97},
                                                {"width", 1920}, {"height", 1080}}));
  const fs::path folder = cache() / "My-Project.d4add6c8efa6335a" / "output-1";
  // ok() parses into the json type that sorts its keys. "directory" sorts before "path", so its
  // dump has the same order as the ordered value here.
  EXPECT_EQ(answer.dump(), nlohmann::ordered_json({{"directory", folder.string()},
                                                   {"path", (folder / "output.mp4").string()}})
                               .dump());
  EXPECT_EQ(read_file(folder / "output-bake.json"),
            "{\n  \"projectId\": \"My Project\",\n  \"outputId\": \"output-1\",\n  \"sequenceId\": \"s\",\n"
            "  \"duration\": 2.5,\n  \"fps\": 29.97,\n  \"width\": 1920,\n  \"height\": 1080\n}");
  EXPECT_EQ(std::string(prepare("", "o")), (cache() / "item.d1fba762150c532c" / "o").string());
}

TEST_F(BakeTest, PreparingAgainResetsFramesAndVideoButKeepsTheProfileLog) {
  const fs::path folder = prepare();
  // The nested folder makes sure the reset removes the frames recursively, not just the files
  // directly inside.
  fs::create_directories(folder / "frames" / "nested");
  write_file(folder / "frames" / "frame-000000.png", "png");
  write_file(folder / "output.mp4", "old video");
  write_file(folder / "output-bake-profile.log", "{\"old\":1}\n");
  write_file(folder / "output-bake.json", "stale");
  prepare();
  EXPECT_FALSE(fs::exists(folder / "frames"));
  EXPECT_FALSE(fs::exists(folder / "output.mp4"));
  // The log survives so that its lines can span several bakes of one output.
  EXPECT_EQ(read_file(folder / "output-bake-profile.log"), "{\"old\":1}\n");
  EXPECT_NE(read_file(folder / "output-bake.json"), "stale");
}

TEST_F(BakeTest, ResolveConfinesFoldersToTheCacheByCanonicalPath) {
  const fs::path folder = prepare();
  // Its path begins with the same text as the cache's, so a comparison of bare strings would let
  // it in. Containment has to be judged by whole path components.
  fs::create_directories(local_data / "output-bakes-other");
  fs::create_directories(temp.path() / "elsewhere");
  // By its spelling this link lies within the cache; only resolving it shows that it leads out.
  fs::create_symlink(temp.path() / "elsewhere", cache() / "link-out");

  const std::string outside = "output bake path is outside the output bake cache";
  // Paths that exist elsewhere get the "outside" text, while a missing or empty path already fails
  // at resolving and gets the system's error.
  const std::pair<fs::path, std::string> refused[] = {
      {cache() / "..", outside},
      {cache() / "project" / ".." / ".." , outside},
      {local_data / "output-bakes-other", outside},
      {cache() / "link-out", outside},
      {temp.path(), outside},
      {cache() / "missing", "failed to resolve output bake path: No such file or directory (os error 2)"},
      {"", "failed to resolve output bake path: No such file or directory (os error 2)"},
  };
  for (const auto& [path, error] : refused) {
    auto resolved = resolve_output_bake_path(host, path.string());
    ASSERT_FALSE(resolved) << path;
    EXPECT_EQ(resolved.error(), error) << path;
  }
  // Every spelling of one folder resolves to the same canonical form.
  for (const fs::path& spelling : {folder, fs::path(folder.string() + "/"), cache() / "." / "project" / "output",
                                   cache() / "project" / ".." / "project" / "output"}) {
    auto resolved = resolve_output_bake_path(host, spelling.string());
    ASSERT_TRUE(resolved) << spelling << resolved.error();
    // The answer is canonical, so this equality also relies on the temporary folder's own path
    // containing no links.
    EXPECT_EQ(*resolved, folder);
  }
  // The cache root itself counts as inside.
  EXPECT_TRUE(resolve_output_bake_path(host, cache().string()));
}

// The host's own error text comes through without a prefix.
TEST_F(BakeTest, ResolveAnswersAMissingLocalDataFolderText) {
  host.set_app_local_data_dir(make_error("no local data folder"));
  auto resolved = resolve_output_bake_path(host, "/tmp");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(), "no local data folder");
}

// Keys are sorted at every depth, so outputId, event, ms is written as event, ms, outputId, while
// arrays keep their order.
TEST_F(BakeTest, ProfileLogAppendsOneSortedCompactLinePerEntry) {
  const fs::path folder = prepare();
  auto first = call("append_output_bake_profile_log",
                    {{"directory", folder.string()},
                     {"entries", nlohmann::json::parse(R"([{"outputId": "o", "event": "start", "ms": 12},
                                                            {"z": {"b": 1.5, "a": [1, "x"]}, "a": null}])")}});
  EXPECT_EQ(ok(first), (folder / "output-bake-profile.log").string());
  // The trailing slash must lead to the same file, and the second call must append to it. Entries
  // need not be objects: a bare number or string gets its own line.
  ok(call("append_output_bake_profile_log",
          {{"directory", folder.string() + "/"}, {"entries", nlohmann::json::parse(R"([3, "text"])")}}));
  EXPECT_EQ(read_file(folder / "output-bake-profile.log"),
            "{\"event\":\"start\",\"ms\":12,\"outputId\":\"o\"}\n"
            "{\"a\":null,\"z\":{\"a\":[1,\"x\"],\"b\":1.5}}\n"
            "3\n"
            "\"text\"\n");
}

TEST_F(BakeTest, ProfileLogWithNoEntriesCreatesTheFileEmpty) {
  const fs::path folder = prepare();
  ok(call("append_output_bake_profile_log", {{"directory", folder.string()}, {"entries", nlohmann::json::array()}}));
  EXPECT_TRUE(fs::exists(folder / "output-bake-profile.log"));
  EXPECT_EQ(read_file(folder / "output-bake-profile.log"), "");
  // The folder exists, so the refusal comes from its place and not from a failed lookup.
  auto outside = call("append_output_bake_profile_log",
                      {{"directory", temp.path().string()}, {"entries", nlohmann::json::array({1})}});
  EXPECT_EQ(outside->error(), "output bake path is outside the output bake cache");
}

}  // namespace
}  // namespace qiro::bake::testing
