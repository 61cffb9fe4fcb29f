#pragma once
// Opens the maker's web address in the user's browser; no other address.
#include <string>
#include <variant>

#include "platform/system/result.h"

namespace qiro::system_commands {

// Exact, case-sensitive match with the built-in address. Answers at once:
// xdg-open starts on a thread of its own and is reaped in the background.
Result<std::monostate> open_external_url(const std::string& url);

}  // namespace qiro::system_commands
