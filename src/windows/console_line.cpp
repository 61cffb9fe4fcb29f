/*
 * Writes flushed lines to the standard streams and turns scale factors and optional strings into
 * the text those lines show.
 */
#include "windows/console_line.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "records/json_words.h"

namespace qiro::windows {
namespace {

// The newline joins the text first, so one fwrite carries the whole line and stdio's stream lock
// keeps other threads out of it.
void write_line(std::FILE* stream, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void print_line(std::string_view line) { write_line(stdout, line); }
void print_error_line(std::string_view line) { write_line(stderr, line); }

std::string format_scale_factor(double scale) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale);
  if (ec != std::errc{}) return std::to_string(scale);
  return std::string(buffer, end);
}

std::string format_debug_optional(const std::optional<std::string>& value) {
  if (!value) return "None";
  return "Some(" + debug_quoted(*value) + ")";
}

}  // namespace qiro::windows
