#include "lib/windows/log_format.h"

#include <charconv>
#include <cstdio>

namespace qiro::windows {

std::string format_scale_factor(double scale) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale);
  if (ec != std::errc{}) return std::to_string(scale);
  return std::string(buffer, end);
}

std::string format_debug_optional(const std::optional<std::string>& value) {
  if (!value) return "None";
  std::string out = "Some(\"";
  for (const char ch : *value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace qiro::windows
