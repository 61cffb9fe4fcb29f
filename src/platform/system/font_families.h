#pragma once
// The font families installed on the machine, as fontconfig lists them.
#include <string>
#include <vector>

namespace qiro {

// Each font's own family name (its first; the others are translations),
// repaired into valid UTF-8, in fontconfig's order and with repeats. Empty
// when fontconfig lists nothing.
std::vector<std::string> installed_font_families();

}  // namespace qiro
