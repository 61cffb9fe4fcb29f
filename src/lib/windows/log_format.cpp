/*
 * Formats values for log lines; to_chars without a precision gives the shortest number text and
 * ignores the locale.
 */
#include "lib/windows/log_format.h"

#include <charconv>

#include "records/json_words.h"

namespace qiro::windows {

std::string format_scale_factor(double scale) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale);
  // Reached only if the text does not fit the buffer.
  if (ec != std::errc{}) return std::to_string(scale);
  return std::string(buffer, end);
}

std::string format_debug_optional(const std::optional<std::string>& value) {
  if (!value) return "None";
  return "Some(" + debug_quoted(*value) + ")";
}

}  // namespace qiro::windows
