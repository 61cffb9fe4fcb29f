/*
 * Checks that format_debug_optional gives None for no text, else Some around the quoted text with
 * quotes and newlines escaped.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "windows/console_line.h"

namespace {

TEST(LogFormat, OptionalTextsAsDebugPrints) {
  EXPECT_EQ(qiro::windows::format_debug_optional(std::nullopt), "None");
  EXPECT_EQ(qiro::windows::format_debug_optional("DP-1"), R"(Some("DP-1"))");
  EXPECT_EQ(qiro::windows::format_debug_optional("a\"b\n"), R"(Some("a\"b\n"))");
}

}  // namespace
