#pragma once
#include <string>
#include <string_view>

namespace qiro {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by one
// U+FFFD REPLACEMENT CHARACTER.
std::string utf8_lossy(std::string_view bytes);

}  // namespace qiro
