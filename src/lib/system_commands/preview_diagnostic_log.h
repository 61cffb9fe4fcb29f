#pragma once
// Diagnostic lines from the page's preview; accepted and not kept anywhere.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro::system_commands {

Result<std::monostate> preview_diagnostic_log(const std::string& message,
                                              const std::optional<nlohmann::json>& details);

}  // namespace qiro::system_commands
