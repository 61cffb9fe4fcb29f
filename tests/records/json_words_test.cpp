/*
 * Checks the shortest text of doubles against a table, where whole numbers keep a .0 and an
 * exponent appears from 1e16 up and from 1e-6 down, and then the quoting of strings.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "records/json_words.h"

namespace {

TEST(JsonWords, FloatsInShortestForm) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {16.0, "16.0"},
      {30.0, "30.0"},
      {1920.5, "1920.5"},
      {29.97, "29.97"},
      {123.456, "123.456"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {0.001, "0.001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {1.5e300, "1.5e300"},
      {-2.5e300, "-2.5e300"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(qiro::format_shortest_double(value), text) << value;
}

TEST(JsonWords, StringsQuotedAsDebugWrites) {
  EXPECT_EQ(qiro::debug_quoted("a\"b\\c\n\t"), R"("a\"b\\c\n\t")");
  // A control character without a short escape becomes its hexadecimal code in braces.
  EXPECT_EQ(qiro::debug_quoted(std::string("\x01", 1)), R"("\u{1}")");
  // Printable text outside ASCII stays as it is.
  EXPECT_EQ(qiro::debug_quoted("한글"), "\"한글\"");
}

}  // namespace
