#pragma once
// How values appear inside the printed progress lines.
#include <optional>
#include <string>

namespace qiro::windows {

// Shortest form that reads back the same value: 1 for 1.0, 1.25 for 1.25.
std::string format_scale_factor(double scale);

// None, or Some("text") with quotes, backslashes and control characters escaped.
std::string format_debug_optional(const std::optional<std::string>& value);

}  // namespace qiro::windows
