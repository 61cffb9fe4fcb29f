#pragma once
#include <string>
#include <string_view>

namespace qiro::bake {

// A project or output id as one folder name: ASCII letters, digits and "_"
// stay, every other character (per Unicode character, not per byte) becomes
// "-"; an empty id gives "item".
std::string sanitize_bake_name(std::string_view id);

}  // namespace qiro::bake
