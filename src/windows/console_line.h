#pragma once
// Progress lines on standard output, failures that do not stop the work on
// standard error; one whole line per call, so threads do not interleave.
#include <optional>
#include <string>
#include <string_view>

namespace qiro::windows {

void print_line(std::string_view line);
void print_error_line(std::string_view line);

// How values appear inside the printed lines.
// Shortest form that reads back the same value: 1 for 1.0, 1.25 for 1.25.
std::string format_scale_factor(double scale);

// None, or Some("text") with quotes, backslashes and control characters escaped.
std::string format_debug_optional(const std::optional<std::string>& value);

}  // namespace qiro::windows
