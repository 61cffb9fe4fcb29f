/*
 * Checks the exact JSON text of a diagnostics snapshot and the arithmetic of its counters. The
 * serializer tests start from the default snapshot, compare it with a fixture file or change some
 * fields, and then look for the resulting pieces of text, so key order and number forms count as
 * well as values. The last test covers the saturating helpers by themselves.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records/native_diagnostics.h"

namespace {

// Trailing newlines are dropped because the serializer's text ends with its closing brace and is
// compared byte for byte.
std::string fixture_text(const char* name) {
  std::ifstream file(std::string(QIRO_FIXTURE_DIR "/native_records/") + name);
  std::stringstream text;
  text << file.rdbuf();
  std::string out = text.str();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(NativeDiagnostics, DefaultSnapshotMatchesTheSharedFixture) {
  const std::string text = qiro::serialize_native_diagnostics(qiro::default_native_diagnostics());
  EXPECT_EQ(text, fixture_text("native_diagnostics_default.json"));
  EXPECT_EQ(text.find(' '), std::string::npos);
  // ordered_json keeps the keys in the order of the text, which makes the checks on the first and
  // last entry meaningful.
  const auto parsed = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(parsed.size(), 54u);
  EXPECT_EQ(parsed.begin().key(), "decoderBackend");
  EXPECT_EQ(parsed.back(), nlohmann::ordered_json::array());
  // The expected tail is 55 characters long: three empty lists and the closing brace.
  EXPECT_EQ(text.substr(text.size() - 55), "\"cacheRanges\":[],\"clipNotices\":[],\"windowRenderers\":[]}");
}

TEST(NativeDiagnostics, ContendedSnapshotDiffersOnlyInItsFlag) {
  auto snapshot = qiro::default_native_diagnostics();
  snapshot.diagnosticsLockContended = true;
  std::string expected = fixture_text("native_diagnostics_default.json");
  const std::string flag = "\"diagnosticsLockContended\":false";
  // If the fixture lacked the flag, find would give npos and replace would throw, so the test
  // cannot pass by accident.
  expected.replace(expected.find(flag), flag.size(), "\"diagnosticsLockContended\":true");
  EXPECT_EQ(qiro::serialize_native_diagnostics(snapshot), expected);
}

TEST(NativeDiagnostics, ValuesAndCacheRangesAreWrittenInTheirForms) {
  auto snapshot = qiro::default_native_diagnostics();
  snapshot.decoderBackend = "libav";
  // JSON has no NaN or infinity, so this field and the next must come out as null.
  snapshot.renderTimeMs = std::nan("");
  snapshot.presentTimeMs = std::numeric_limits<double>::infinity();
  snapshot.tickIntervalMs = 16.0;
  snapshot.displayedFrameLag = -5;
  snapshot.cacheRanges.push_back({"seq:\"c\"", 0.0, 33.5, "ready"});
  snapshot.cacheRanges.push_back({"seq:d", 40.0, 80.0, "prefetching"});
  // Set only to show that this map stays out of the text; the search for its name below must find
  // nothing.
  snapshot.last_displayed_frame_by_clip["seq:d"] = 4;
  const std::string text = qiro::serialize_native_diagnostics(snapshot);
  EXPECT_NE(text.find("\"decoderBackend\":\"libav\","), std::string::npos);
  EXPECT_NE(text.find("\"renderTimeMs\":null,"), std::string::npos);
  EXPECT_NE(text.find("\"presentTimeMs\":null,"), std::string::npos);
  EXPECT_NE(text.find("\"tickIntervalMs\":16.0,"), std::string::npos);
  EXPECT_NE(text.find("\"displayedFrameLag\":-5,"), std::string::npos);
  EXPECT_EQ(text.find("last_displayed"), std::string::npos);
  // The quotes inside the clip id must be escaped, and the ranges keep the order in which they
  // were added.
  EXPECT_NE(text.find("\"cacheRanges\":[{\"clipId\":\"seq:\\\"c\\\"\",\"startMs\":0.0,\"endMs\":33.5,\"status\":"
                      "\"ready\"},{\"clipId\":\"seq:d\",\"startMs\":40.0,\"endMs\":80.0,\"status\":\"prefetching\"}],"),
            std::string::npos);
  snapshot.clipNotices.push_back({"seq:big", "tooLarge", "65535 x 65535 is \"too\" large"});
  EXPECT_NE(qiro::serialize_native_diagnostics(snapshot).find(
                "\"clipNotices\":[{\"clipId\":\"seq:big\",\"kind\":\"tooLarge\",\"detail\":\"65535 x 65535 is \\\"too\\\" large\"}],"),
            std::string::npos);
  snapshot.windowRenderers.push_back({"projection-output-1", true, 42});
  snapshot.windowRenderers.push_back({"projection-output-2", false, 0});
  // The closing brace in the expected text pins this list as the last key.
  EXPECT_NE(qiro::serialize_native_diagnostics(snapshot).find(
                "\"windowRenderers\":[{\"windowLabel\":\"projection-output-1\",\"paused\":true,\"presentedFrames\":42},"
                "{\"windowLabel\":\"projection-output-2\",\"paused\":false,\"presentedFrames\":0}]}"),
            std::string::npos);
}

TEST(NativeDiagnostics, CountersSaturate) {
  // Starts one below the maximum: the first add reaches it exactly, and the later ones must stay
  // there instead of wrapping to a small number.
  uint64_t counter = std::numeric_limits<uint64_t>::max() - 1;
  qiro::saturating_add(counter, 1);
  EXPECT_EQ(counter, std::numeric_limits<uint64_t>::max());
  qiro::saturating_add(counter, 1);
  qiro::saturating_add(counter, 1000);
  EXPECT_EQ(counter, std::numeric_limits<uint64_t>::max());

  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(qiro::saturating_sub(10, 3), 7);
  // Subtracting -1 from the maximum would overflow, so it is held at the maximum. By contrast, -1
  // minus the maximum is exactly the minimum and needs no clamping.
  EXPECT_EQ(qiro::saturating_sub(max, -1), max);
  EXPECT_EQ(qiro::saturating_sub(min, 1), min);
  EXPECT_EQ(qiro::saturating_sub(-1, max), min);
}

}  // namespace
