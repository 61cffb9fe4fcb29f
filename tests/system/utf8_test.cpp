#include <gtest/gtest.h>

#include "platform/system/utf8.h"

namespace {

TEST(Utf8Lossy, EachMaximalInvalidPartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80"},  // Korean stays
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                    // truncated sequence: one replacement
      {"\xE2\x82" "x", r + "x"},
      {"\xC0\xAF", r + r},                // overlong lead is invalid on its own
      {"\xED\xA0\x80", r + r + r},        // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {std::string("\0z", 2), std::string("\0z", 2)},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(qiro::utf8_lossy(in), out);
    // Text that needs no replacement is exactly the valid text.
    EXPECT_EQ(qiro::is_valid_utf8(in), in == out);
  }
}

}  // namespace
