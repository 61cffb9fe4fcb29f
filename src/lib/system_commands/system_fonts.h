#pragma once
// The installed font families, for the editor's font pickers.
#include <string>
#include <vector>

#include "platform/system/result.h"

namespace qiro::system_commands {

// Used when the system lists no font at all.
std::vector<std::string> fallback_font_names();

// Trims the names, drops empty ones, sorts them stably by their lower-case
// forms and keeps the first of each run that differs only in ASCII case.
// An empty outcome gives the fallback list.
std::vector<std::string> tidy_font_names(std::vector<std::string> names);

// Family names from fontconfig; never fails.
Result<std::vector<std::string>> get_system_fonts();

}  // namespace qiro::system_commands
