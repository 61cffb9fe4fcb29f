#pragma once
#include <string>
#include <string_view>

namespace qiro {

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by one
// U+FFFD REPLACEMENT CHARACTER.
std::string utf8_lossy(std::string_view bytes);

}  // namespace qiro
