#pragma once
// Unicode-aware changes to UTF-8 text. The text must be valid UTF-8.
#include <string>
#include <string_view>

namespace qiro {

// Without the Unicode White_Space characters at either end.
std::string trim_white_space(std::string_view text);

// Every character in Unicode's lower case ("É" gives "é", "ẞ" gives "ß").
std::string unicode_lower_case(std::string_view text);

}  // namespace qiro
