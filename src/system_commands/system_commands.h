#pragma once
// The system commands: the maker's web address, the machine's memory and
// fonts, the page's diagnostic lines.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro::system_commands {

// Opens the maker's web address in the user's browser; no other address.
// Exact, case-sensitive match with the built-in address. Answers at once:
// xdg-open starts on a thread of its own and is reaped in the background.
Result<std::monostate> open_external_url(const std::string& url);

// Total physical memory in bytes; 0 when the system cannot tell. Never fails.
Result<uint64_t> get_system_ram_bytes();

// The installed font families, for the editor's font pickers; the fallback
// names stand in when the system lists no font at all.
std::vector<std::string> fallback_font_names();

// Trims the names, drops empty ones, sorts them stably by their lower-case
// forms and keeps the first of each run that differs only in ASCII case.
// An empty outcome gives the fallback list.
std::vector<std::string> tidy_font_names(std::vector<std::string> names);

// Family names from fontconfig; never fails.
Result<std::vector<std::string>> get_system_fonts();

// Diagnostic lines from the page's preview; accepted and not kept anywhere.
Result<std::monostate> preview_diagnostic_log(const std::string& message,
                                              const std::optional<nlohmann::json>& details);

}  // namespace qiro::system_commands
