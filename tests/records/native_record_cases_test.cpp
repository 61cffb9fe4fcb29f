// Runs the shared contract cases: every input must give exactly the listed
// error text, or read and match the listed values.
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "records/native_timeline_state_json.h"
#include "records/native_timeline_state_reader.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using Reader = std::function<qiro::Result<ordered_json>(const json&)>;

// Gives readers of different record types one signature, so a single table can hold them. The
// record is read and written back as JSON; a read error passes on with its text unchanged.
template <class R>
Reader reader_of() {
  return [](const json& value) -> qiro::Result<ordered_json> {
    auto record = qiro::read_native_record<R>(value);
    if (!record) return qiro::make_error(record.error());
    return qiro::to_ordered_json(*record);
  };
}

// Keyed by the "record" field of a case. The test looks names up with at(), which throws for an
// unknown one, so such a case fails instead of being skipped.
const std::map<std::string, Reader>& readers() {
  static const std::map<std::string, Reader> table = {
      {"NativeTimelineState", reader_of<qiro::NativeTimelineState>()},
      {"NativeOutputBakeStartRequest", reader_of<qiro::NativeOutputBakeStartRequest>()},
  };
  return table;
}

// Every key of `expected` must be present in `actual` with the same value;
// lists must match element by element.
void expect_subset(const json& expected, const json& actual, const std::string& where) {
  if (expected.is_object()) {
    ASSERT_TRUE(actual.is_object()) << where;
    for (auto& [key, value] : expected.items()) {
      ASSERT_TRUE(actual.contains(key)) << where << "." << key;
      expect_subset(value, actual[key], where + "." + key);
    }
  } else if (expected.is_array()) {
    ASSERT_TRUE(actual.is_array()) << where;
    ASSERT_EQ(expected.size(), actual.size()) << where;
    for (size_t i = 0; i < expected.size(); ++i) expect_subset(expected[i], actual[i], where + "[" + std::to_string(i) + "]");
  } else if (expected.is_number() && actual.is_number()) {
    // Both sides are read as double, so 30 in a case matches 30.0 from the record, but without any
    // tolerance.
    EXPECT_EQ(expected.get<double>(), actual.get<double>()) << where;
  } else {
    EXPECT_EQ(expected, actual) << where;
  }
}

TEST(NativeRecordCases, EveryCaseGivesItsOutcome) {
  std::ifstream file(QIRO_FIXTURE_DIR "/native_records/native_record_cases.json");
  ASSERT_TRUE(file.good());
  const json cases = json::parse(file);
  ASSERT_FALSE(cases.empty());
  // Filled in file order and only with cases that were read, so sameAs can refer only to an
  // earlier successful case.
  std::map<std::string, json> results;
  for (const json& c : cases) {
    const std::string name = c.at("name");
    SCOPED_TRACE(name);
    const auto read = readers().at(c.at("record"))(c.at("input"));
    if (c.contains("error")) {
      ASSERT_FALSE(read.ok()) << "read although " << c["error"] << " was expected";
      EXPECT_EQ(read.error(), c["error"].get<std::string>());
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    // Parsing the dump into plain json sorts the keys, so the comparisons below do not depend on
    // their order.
    const json canonical = json::parse(read->dump());
    results[name] = canonical;
    if (c.contains("expect")) expect_subset(c["expect"], canonical, "$");
    if (c.contains("sameAs")) {
      // Checked first because operator[] would otherwise add an empty entry for an unknown name.
      ASSERT_TRUE(results.count(c["sameAs"])) << "sameAs names a later or failing case";
      EXPECT_EQ(canonical, results[c["sameAs"]]);
    }
  }
}

}  // namespace
