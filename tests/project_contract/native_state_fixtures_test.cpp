// The front end's golden timeline states must read with the native reader
// without losing anything: every value sent comes back (opacity as f32).
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "records/native_timeline_state_json.h"
#include "records/native_timeline_state_reader.h"

namespace {

using nlohmann::json;

// Walks the sent value and looks up each part in the read one, so the reader may add keys but may
// not lose any; arrays must also agree in length. The where argument grows into a path such as
// $.clips[0].id for the message. A failed ASSERT leaves only the current call, so sibling values
// are still compared.
void expect_sent_values_read(const json& sent, const json& read, const std::string& where) {
  if (sent.is_object()) {
    ASSERT_TRUE(read.is_object()) << where;
    for (auto& [key, value] : sent.items()) {
      ASSERT_TRUE(read.contains(key)) << where << "." << key;
      expect_sent_values_read(value, read[key], where + "." + key);
    }
  } else if (sent.is_array()) {
    ASSERT_TRUE(read.is_array()) << where;
    ASSERT_EQ(sent.size(), read.size()) << where;
    for (size_t i = 0; i < sent.size(); ++i) expect_sent_values_read(sent[i], read[i], where + "[" + std::to_string(i) + "]");
  } else if (sent.is_number()) {
    ASSERT_TRUE(read.is_number()) << where;
    // A 32-bit float turns 0.8 into about 0.800000012, which is off by 1.2e-8 and well within the
    // tolerance.
    EXPECT_NEAR(sent.get<double>(), read.get<double>(), 1e-6) << where;
  } else {
    EXPECT_EQ(sent, read) << where;
  }
}

// json::parse throws on a missing or malformed file, which gtest reports as a failure of the
// calling test.
json read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  return json::parse(file);
}

TEST(NativeStateFixtures, FrontEndStatesReadWithoutLoss) {
  const std::filesystem::path dir = QIRO_FIXTURE_DIR "/native_timeline";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Also passes over the wire subfolder, whose files have a test of their own.
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const json sent = read_file(entry.path());
    const auto state = qiro::read_native_timeline_state(sent);
    ASSERT_TRUE(state.ok()) << state.error();
    EXPECT_FALSE(state->clips.empty());
    // Going through text compares what is really written and gives both sides the same json type.
    expect_sent_values_read(sent, json::parse(qiro::to_ordered_json(*state).dump()), "$");
  }
  // Without a minimum, a folder with no fixtures would pass unnoticed.
  EXPECT_GE(files, 3);
}

// The states go to the engine in the array form: each reads to the record
// its object form reads to.
TEST(NativeStateFixtures, SentArrayFormsReadAsTheirObjectForms) {
  const std::filesystem::path dir = QIRO_FIXTURE_DIR "/native_timeline";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "wire")) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const json wire = read_file(entry.path());
    ASSERT_TRUE(wire.is_array());
    const auto sent = qiro::read_native_timeline_state(wire);
    ASSERT_TRUE(sent.ok()) << sent.error();
    // The object form has the same file name one folder up.
    const auto object = qiro::read_native_timeline_state(read_file(dir / entry.path().filename()));
    ASSERT_TRUE(object.ok()) << object.error();
    EXPECT_EQ(qiro::to_ordered_json(*sent).dump(), qiro::to_ordered_json(*object).dump());
  }
  EXPECT_GE(files, 3);
}

TEST(NativeStateFixtures, NestedClipsAreSentOnTheOuterTimelineWithPathIds) {
  const auto state = qiro::read_native_timeline_state(read_file(QIRO_FIXTURE_DIR "/native_timeline/nested.json"));
  ASSERT_TRUE(state.ok()) << state.error();
  ASSERT_EQ(state->clips.size(), 2u);
  // An id joins the clip ids from the outer one down to the leaf, so the two leaves differ by
  // their middle part.
  EXPECT_EQ(state->clips[0].id, "outer:second:leaf");
  EXPECT_EQ(state->clips[1].id, "outer:first:leaf");
  EXPECT_DOUBLE_EQ(state->clips[1].start, 1.0);
  EXPECT_DOUBLE_EQ(state->clips[1].sourceIn, 2.0);
}

TEST(NativeStateFixtures, TextPlanesHaveTheFrameLayoutSize) {
  const auto state = qiro::read_native_timeline_state(read_file(QIRO_FIXTURE_DIR "/native_timeline/layered.json"));
  ASSERT_TRUE(state.ok()) << state.error();
  int texts = 0;
  for (const auto& clip : state->clips) {
    if (!clip.staticFrameBase64) continue;
    ++texts;
    const size_t w = clip.width;
    const size_t h = clip.height;
    // Two planes at full size and two at half size, with odd sizes rounded up. For 3 x 3 that is
    // 18 + 8 = 26 bytes, and padded base64 turns each started group of 3 bytes into 4 characters:
    // 9 groups, 36 characters.
    const size_t bytes = 2 * w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    EXPECT_EQ(clip.staticFrameBase64->size(), (bytes + 2) / 3 * 4) << clip.id;
  }
  EXPECT_EQ(texts, 1);
}

}  // namespace
