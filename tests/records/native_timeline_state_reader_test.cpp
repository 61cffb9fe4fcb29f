// Reader rules that the shared case file cannot show on its own.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "records/json_value_reader.h"
#include "records/native_timeline_state_reader.h"

namespace {

using nlohmann::json;

// Each JSON name goes to an enum value and then to its debug name, which differs only in the
// capital first letter. A mix-up of the two spellings would show here.
TEST(NativeRecordReader, AlphaModeNamesAndDebugNames) {
  const std::pair<const char*, const char*> names[] = {
      {"none", "None"}, {"straight", "Straight"}, {"premultiplied", "Premultiplied"}, {"unknown", "Unknown"}};
  for (auto [json_name, debug_name] : names) {
    auto mode = qiro::read_native_record<qiro::NativeAlphaMode>(json(json_name));
    ASSERT_TRUE(mode.ok()) << json_name;
    EXPECT_STREQ(qiro::native_alpha_mode_debug_name(*mode), debug_name);
  }
  // Unknown counts as having alpha; None does not.
  EXPECT_FALSE(qiro::native_alpha_mode_has_alpha(qiro::NativeAlphaMode::None));
  EXPECT_TRUE(qiro::native_alpha_mode_has_alpha(qiro::NativeAlphaMode::Unknown));
}

TEST(NativeRecordReader, ValueDescriptionsInErrorTexts) {
  const std::pair<json, const char*> cases[] = {
      {json(nullptr), "invalid type: null, expected u32"},
      {json(false), "invalid type: boolean `false`, expected u32"},
      {json("tab\there\x01"), "invalid type: string \"tab\\there\\u{1}\", expected u32"},
      {json("\xed\x95\x9c"), "invalid type: string \"\xed\x95\x9c\", expected u32"},
      {json::array(), "invalid type: sequence, expected u32"},
      {json::object(), "invalid type: map, expected u32"},
      {json(-0.5), "invalid type: floating point `-0.5`, expected u32"},
      {json(1e21), "invalid type: floating point `1e21`, expected u32"},
  };
  for (const auto& [value, text] : cases) {
    uint32_t out = 0;
    auto read = qiro::read_json_value(value, out);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), text);
  }
}

TEST(NativeRecordReader, IntegerRangesAtTheirLimits) {
  int64_t signed_out = 0;
  EXPECT_TRUE(qiro::read_json_value(json::parse("-9223372036854775808"), signed_out).ok());
  EXPECT_EQ(signed_out, INT64_MIN);
  // One more than the largest i64. The parser holds it as an unsigned number, so the range has to
  // be checked before narrowing; a plain cast would wrap it to INT64_MIN.
  auto beyond = qiro::read_json_value(json::parse("9223372036854775808"), signed_out);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error(), "invalid value: integer `9223372036854775808`, expected i64");
  uint32_t narrow = 0;
  EXPECT_TRUE(qiro::read_json_value(json::parse("4294967295"), narrow).ok());
  EXPECT_EQ(narrow, 4294967295u);
  double wide = 0;
  EXPECT_TRUE(qiro::read_json_value(json::parse("30"), wide).ok());
  EXPECT_EQ(wide, 30.0);
}

// A point whose unknown key holds nested arrays: `levels` deep in all.
json nested_point(size_t levels) {
  // The outer object is one level and the innermost empty array another, so the loop adds levels -
  // 2 wrappers. For 128 it wraps 126 times, which gives 127 arrays plus the object.
  json inner = json::array();
  for (size_t level = 2; level < levels; ++level) inner = json::array({std::move(inner)});
  return json{{"x", 1}, {"y", 2}, {"extra", std::move(inner)}};
}

// As the page sends it, parsed (so whole numbers read as unsigned).
json clip_with_opacity(double opacity) {
  json clip = json::parse(R"({"id": "c", "path": "/a.mov", "start": 0, "duration": 1, "sourceIn": 0, "isVideo": true,
      "width": 1, "height": 1, "fps": 30, "transform": {"topLeft": {"x": 0, "y": 0}, "topRight": {"x": 0, "y": 0},
      "bottomRight": {"x": 0, "y": 0}, "bottomLeft": {"x": 0, "y": 0}}})");
  // Set as a double after parsing, so the exact value under test reaches the reader without
  // passing through number text.
  clip["opacity"] = opacity;
  return clip;
}

TEST(NativeRecordReader, HostileValuesAreRefusedWithTheReaderText) {
  struct Case {
    const char* name;
    std::function<qiro::Result<void>()> read;
    const char* error;  // nullptr: read
  };
  // The value is captured by copy because the returned closure runs later, in the loop over the
  // cases.
  const auto point = [](json value) {
    return [value] {
      auto read = qiro::read_native_record<qiro::NativePoint>(value);
      return read ? qiro::Result<void>() : qiro::make_error(read.error());
    };
  };
  const auto opacity = [](double value) {
    return [value] {
      auto read = qiro::read_native_record<qiro::NativeClip>(clip_with_opacity(value));
      if (!read) return qiro::Result<void>(qiro::make_error(read.error()));
      // Turns a silent narrowing to infinity into an error, so that such a read cannot pass as a
      // success.
      if (!std::isfinite(read->opacity)) return qiro::Result<void>(qiro::make_error("read as infinity"));
      return qiro::Result<void>();
    };
  };
  // 3.4028235677973366e38 lies halfway between the largest f32 and 2^128. It is finite as a double
  // but rounds to infinity as an f32, so it must be refused although it is barely above the
  // largest value that is accepted.
  const Case cases[] = {
      {"nested at the limit", point(nested_point(128)), nullptr},
      {"nested one past the limit", point(nested_point(129)), "recursion limit exceeded"},
      {"the largest f32", opacity(3.4028234663852886e38), nullptr},
      {"f32 overflow", opacity(1e300), "invalid value: floating point `1e300`, expected f32"},
      {"negative f32 overflow", opacity(-1e39), "invalid value: floating point `-1e39`, expected f32"},
      {"rounds to infinity", opacity(3.4028235677973366e38),
       "invalid value: floating point `3.4028235677973366e38`, expected f32"},
  };
  for (const auto& c : cases) {
    auto read = c.read();
    if (!c.error) {
      EXPECT_TRUE(read.ok()) << c.name << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
    }
  }
  // Whole states too, as the dispatcher reads them.
  json state = json::parse(R"({"currentTime": 1, "isPlaying": true, "clips": [], "sequenceWidth": 1,
                               "sequenceHeight": 1, "surfaces": [], "outputs": []})");
  // The other keys are valid, so the 200 levels under this one are what the read has to refuse.
  state["extra"] = nested_point(200);
  EXPECT_EQ(qiro::read_native_timeline_state(state).error(), "recursion limit exceeded");
}

// clips holds 3 where a sequence belongs, beside two valid fields, so the read fails on a partly
// good object. Afterwards each describe call must still answer with its own struct's name.
TEST(NativeRecordReader, FailedReadLeavesNothingBehind) {
  auto state = qiro::read_native_timeline_state(json::parse(R"({"currentTime": 1, "isPlaying": true, "clips": 3})"));
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "invalid type: integer `3`, expected a sequence");
  EXPECT_EQ(qiro::describe_native_timeline_state(), "struct NativeTimelineState");
  EXPECT_EQ(qiro::describe_native_output_bake_start_request(), "struct NativeOutputBakeStartRequest");
}

}  // namespace
