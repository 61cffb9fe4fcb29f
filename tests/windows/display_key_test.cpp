/*
 * Pins the texts that tie a display to its output window. A monitor's rectangle becomes a key, the
 * key becomes a window label, and the label check must recognise every label made that way. The
 * key also has a percent-encoded form, tested on its own.
 */
#include "windows/displays.h"

#include <gtest/gtest.h>

namespace qiro::windows {
namespace {

TEST(DisplayKey, KeysAndLabelsOfMonitorRectangles) {
  struct Case {
    int32_t x, y;
    uint32_t width, height;
    const char* key;
    const char* label;
  };
  // The last row takes the smallest x and the largest width their types hold, so a signed and
  // unsigned mix-up would show. The minimum is written as a subtraction because 2147483648 does
  // not fit an int.
  const Case cases[] = {
      {0, 0, 1920, 1080, "0:0:1920x1080", "projection-output-0-0-1920x1080"},
      {-1920, 0, 1920, 1080, "-1920:0:1920x1080", "projection-output--1920-0-1920x1080"},
      {1920, -1080, 3840, 2160, "1920:-1080:3840x2160", "projection-output-1920--1080-3840x2160"},
      {-2147483647 - 1, 7, 4294967295u, 0, "-2147483648:7:4294967295x0",
       "projection-output--2147483648-7-4294967295x0"},
  };
  for (const auto& c : cases) {
    const std::string key = format_display_key(c.x, c.y, c.width, c.height);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(format_projection_label(key), c.label);
    EXPECT_TRUE(is_projection_output_label(format_projection_label(key)));
  }
}

// Replacements are not merged: the space and three signs in "AZaz09 _.~" give four hyphens.
TEST(DisplayKey, SanitizeLabelReplacesEachCharacterOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"\xC3\xA9", "-"},                // é: two bytes, one character
      {"caf\xC3\xA9!", "caf--"},
      {"a:b", "a-b"},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "--"},  // €, then an emoji of four bytes
      {"0:0:1920x1080", "0-0-1920x1080"},
      {"AZaz09 _.~", "AZaz09----"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(sanitize_label(text), expected) << text;
}

// A plain, case-sensitive prefix test: nothing has to separate the prefix from what follows, so
// "projection-outputs" passes.
TEST(DisplayKey, OutputWindowLabelRule) {
  const std::pair<const char*, bool> cases[] = {
      {"projection-output", true},           // exactly 17 characters
      {"projection-outpu", false},           // 16
      {"projection-output-0-0-1920x1080", true},
      {"projection-outputs", true},
      {"main", false},
      {"xprojection-output", false},
      {"Projection-output-0", false},
      {"", false},
  };
  for (const auto& [label, expected] : cases) EXPECT_EQ(is_projection_output_label(label), expected) << label;
}

// Works on bytes, unlike the label rule: "é" becomes two escapes here but a single hyphen there.
// Hex digits are upper case, so ":" gives %3A.
TEST(DisplayKey, PercentEncodingKeepsUnreservedBytesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"-1920:0:1920x1080", "-1920%3A0%3A1920x1080"},
      {"0:0:1920x1080", "0%3A0%3A1920x1080"},
      {"a-b.c_d~e", "a-b.c_d~e"},
      {"a b&c=d/%", "a%20b%26c%3Dd%2F%25"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(percent_encode_display_key(key), expected) << key;
}

}  // namespace
}  // namespace qiro::windows
