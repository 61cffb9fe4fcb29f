/*
 * Compares embedded asset tables with the folders they were generated from, then probes lookups
 * that must answer nothing. A lookup takes a key to a position through the table's hash key and
 * pairs, requires the stored key to be the same, and decodes that entry's Brotli stream. The tests
 * cover each stage: wrong keys, a different key that reaches an occupied position, and streams
 * that are cut short, garbled or followed by extra bytes. The damaged cases run on a copy of the
 * table built by a fixture.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/embedded_asset_table.h"

namespace qiro::config {
const EmbeddedAssetTable& fixture_front_end();
}

namespace {

namespace fs = std::filesystem;
using qiro::config::EmbeddedAsset;
using qiro::config::EmbeddedAssetTable;
using qiro::config::embedded_front_end;

// Binary mode keeps every byte as it is on disk. A file that cannot be opened reads as empty.
std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the folder and looks each file up, then compares the counts, so an entry without a file
// fails as surely as a file without an entry.
void expect_every_file_answers_its_exact_bytes(const EmbeddedAssetTable& table, const fs::path& folder) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Keys are the path below the folder with forward slashes and a leading one, such as
    // "/assets/index.js".
    const std::string key = "/" + fs::relative(entry.path(), folder).generic_string();
    auto decoded = table.lookup(key);
    ASSERT_TRUE(decoded.has_value()) << key;
    EXPECT_EQ(*decoded, read_file(entry.path())) << key;
  }
  // An empty folder would pass the loop without checking anything.
  EXPECT_GT(files, 0u);
  EXPECT_EQ(table.entries().size(), files);
}

TEST(EmbeddedAssetTable, EveryBuiltFileAnswersItsExactBytes) {
  expect_every_file_answers_its_exact_bytes(embedded_front_end(), QIRO_UI_DIST);
}

// Empty, incompressible and highly repetitive files; spaces, "?", "&" and
// Korean in the names.
TEST(EmbeddedAssetTable, AwkwardFilesSurviveTheGenerator) {
  expect_every_file_answers_its_exact_bytes(qiro::config::fixture_front_end(), QIRO_FIXTURE_FRONT_END);
  // An empty file must answer an empty vector; an optional without a value would not compare equal
  // to it.
  EXPECT_EQ(qiro::config::fixture_front_end().lookup("/empty.bin"), std::vector<uint8_t>());
}

TEST(EmbeddedAssetTable, KeysMustMatchByteForByte) {
  const auto& table = embedded_front_end();
  ASSERT_TRUE(table.lookup("/index.html").has_value());
  for (const char* key : {"/INDEX.HTML", "/Index.html", "index.html", "/index.html/", "/index.htm", "",
                          "/index.html?window=projection-output", "//index.html"}) {
    EXPECT_FALSE(table.lookup(key).has_value()) << key;
  }
}

TEST(EmbeddedAssetTable, AKeyLandingOnAStoredPositionButDifferingAnswersNothing) {
  const auto& table = embedded_front_end();
  const auto stored = qiro::config::asset_index_position("/index.html", table.hash_key(), table.pairs(),
                                                          table.entries().size());
  ASSERT_TRUE(stored.has_value());
  std::string impostor;
  // Tries "/index0.html", "/index1.html" and so on until one is placed where "/index.html" is
  // stored. Only the comparison of the keys themselves can then tell the two apart.
  for (int i = 0; impostor.empty() && i < 100000; ++i) {
    std::string candidate = "/index" + std::to_string(i) + ".html";
    if (qiro::config::asset_index_position(candidate, table.hash_key(), table.pairs(), table.entries().size()) ==
        stored) {
      impostor = candidate;
    }
  }
  // Without a colliding key the last check would prove nothing about that comparison.
  ASSERT_FALSE(impostor.empty());
  EXPECT_FALSE(table.lookup(impostor).has_value());
}

// The real table with one stream replaced.
class DamagedStreamTest : public ::testing::Test {
 protected:
  // Swaps one entry's stream and keeps the hash key, pairs and keys, so the lookup still finds the
  // entry and only the decoding can change the answer. The stream and entries are fixture members
  // and outlive the local table; each call overwrites them.
  std::optional<std::vector<uint8_t>> lookup_with_stream(std::vector<uint8_t> stream) {
    const auto& table = embedded_front_end();
    damaged_ = std::move(stream);
    entries_.assign(table.entries().begin(), table.entries().end());
    for (EmbeddedAsset& entry : entries_) {
      if (entry.key == "/assets/index.js") entry.brotli_stream = damaged_;
    }
    EmbeddedAssetTable copy(table.hash_key(), table.pairs(), entries_);
    return copy.lookup("/assets/index.js");
  }
  // Empty when the key is not in the table, which the size check in the test then reports.
  std::vector<uint8_t> original() {
    for (const EmbeddedAsset& entry : embedded_front_end().entries()) {
      if (entry.key == "/assets/index.js") return {entry.brotli_stream.begin(), entry.brotli_stream.end()};
    }
    return {};
  }

  std::vector<uint8_t> damaged_;
  std::vector<EmbeddedAsset> entries_;
};

TEST_F(DamagedStreamTest, UndecodableOrIncompleteStreamsAnswerNothing) {
  const std::vector<uint8_t> stream = original();
  ASSERT_GT(stream.size(), 8192u);  // spans several working buffers
  // The undamaged stream must decode through the same copy, so that the refusals below come from
  // the damage.
  ASSERT_TRUE(lookup_with_stream(stream).has_value());

  std::vector<uint8_t> truncated(stream.begin(), stream.begin() + stream.size() / 2);
  EXPECT_FALSE(lookup_with_stream(truncated).has_value()) << "ends early";
  std::vector<uint8_t> last_byte_missing(stream.begin(), stream.end() - 1);
  EXPECT_FALSE(lookup_with_stream(last_byte_missing).has_value()) << "last byte missing";
  EXPECT_FALSE(lookup_with_stream({}).has_value()) << "empty";
  EXPECT_FALSE(lookup_with_stream(std::vector<uint8_t>(4096, 0xff)).has_value()) << "garbage";
  std::vector<uint8_t> trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(lookup_with_stream(trailing).has_value()) << "bytes after the stream";
}

TEST(EmbeddedAssetTable, EmptyTableAnswersNothing) {
  EmbeddedAssetTable empty(0, {}, {});
  EXPECT_FALSE(empty.lookup("/index.html").has_value());
}

}  // namespace
