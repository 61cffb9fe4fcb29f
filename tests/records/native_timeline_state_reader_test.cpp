// Reader rules that the shared case file cannot show on its own.
#include <gtest/gtest.h>

#include "records/json_value_reader.h"
#include "records/native_timeline_state_reader.h"

namespace {

using nlohmann::json;

TEST(NativeRecordReader, AlphaModeNamesAndDebugNames) {
  const std::pair<const char*, const char*> names[] = {
      {"none", "None"}, {"straight", "Straight"}, {"premultiplied", "Premultiplied"}, {"unknown", "Unknown"}};
  for (auto [json_name, debug_name] : names) {
    auto mode = qiro::read_native_record<qiro::NativeAlphaMode>(json(json_name));
    ASSERT_TRUE(mode.ok()) << json_name;
    EXPECT_STREQ(qiro::native_alpha_mode_debug_name(*mode), debug_name);
  }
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

TEST(NativeRecordReader, FailedReadLeavesNothingBehind) {
  auto state = qiro::read_native_timeline_state(json::parse(R"({"currentTime": 1, "isPlaying": true, "clips": 3})"));
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "invalid type: integer `3`, expected a sequence");
  EXPECT_EQ(qiro::describe_native_timeline_state(), "struct NativeTimelineState");
  EXPECT_EQ(qiro::describe_native_output_bake_start_request(), "struct NativeOutputBakeStartRequest");
}

}  // namespace
