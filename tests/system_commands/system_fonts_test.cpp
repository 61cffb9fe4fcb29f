#include "system_commands/system_commands.h"

#include <gtest/gtest.h>

namespace qiro::system_commands {
namespace {

using Names = std::vector<std::string>;

TEST(TidyFontNames, SortsDeduplicatesAndFallsBack) {
  const std::pair<Names, Names> cases[] = {
      {{}, {"Arial", "Calibri", "Segoe UI", "Times New Roman"}},
      {{"", "  \t", "\xE3\x80\x80"}, {"Arial", "Calibri", "Segoe UI", "Times New Roman"}},  // ideographic space
      {{"Calibri", "arial", "Segoe UI"}, {"arial", "Calibri", "Segoe UI"}},
      {{"Arial", "ARIAL", "arial"}, {"Arial"}},           // the first one listed stays
      {{"ARIAL", "Arial"}, {"ARIAL"}},
      {{"  Noto Sans  ", "Noto Sans"}, {"Noto Sans"}},    // trimmed before comparing
      {{"Arial Bold", "Arial"}, {"Arial", "Arial Bold"}},  // a prefix sorts first; styles stay
      {{"b", "B", "a"}, {"a", "b"}},
      // Non-ASCII letters must match exactly to count as duplicates.
      {{"\xC3\x89" "cole", "\xC3\xA9" "cole"}, {"\xC3\x89" "cole", "\xC3\xA9" "cole"}},
      // Lower-case forms sort as UTF-8 bytes: "z" (0x7A) before "é" (0xC3 0xA9).
      {{"\xC3\x89tude", "Zed"}, {"Zed", "\xC3\x89tude"}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(tidy_font_names(input), expected);
}

TEST(SystemFonts, ListsInstalledFamiliesSortedWithoutDuplicates) {
  auto fonts = get_system_fonts();
  ASSERT_TRUE(fonts.ok());
  ASSERT_FALSE(fonts->empty());
  EXPECT_EQ(tidy_font_names(*fonts), *fonts) << "already tidy";
}

}  // namespace
}  // namespace qiro::system_commands
