/*
 * Reads ffmpeg's progress stream in chunks, cuts it into lines and reports the number from each
 * out_time_ms line. Other valid lines are skipped, while a read error or invalid UTF-8 ends the
 * reading.
 */
#include "lib/bake/progress_reader.h"

#include <charconv>
#include <string>

#include "lib/media_tools/utf8_lossy.h"

namespace qiro::bake {

namespace {

constexpr std::string_view kOutTimePrefix = "out_time_ms=";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// from_chars takes a minus sign but no plus, so a plus is removed first; the digit check then
// refuses "+-5".
std::optional<int64_t> parse_i64(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number in range: an empty text, "12x" and an overflowing value all
  // give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The lossy conversion changes a text only where it is invalid, so an equal result proves it
// valid.
bool valid_utf8(std::string_view text) { return utf8_lossy(text) == text; }

// False when the line ends the reading.
bool take_line(std::string_view line, const std::function<void(int64_t)>& report) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!valid_utf8(line)) return false;
  if (auto value = parse_progress_line(line)) report(*value);
  return true;
}

}  // namespace

std::optional<int64_t> parse_progress_line(std::string_view line) {
  // The prefix has 12 characters. A line of just the prefix passes this test and fails in
  // parse_i64.
  if (line.size() <= 11 || !line.starts_with(kOutTimePrefix)) return std::nullopt;
  return parse_i64(trim(line.substr(kOutTimePrefix.size())));
}

void read_progress(process::PipeReader& stream, const std::function<void(int64_t)>& report) {
  std::string pending;
  uint8_t buffer[8192];
  for (;;) {
    auto count = stream.read_some(buffer);
    if (!count) return;
    if (*count == 0) {
      // A last line without its line feed still counts.
      if (!pending.empty()) take_line(pending, report);
      return;
    }
    pending.append(reinterpret_cast<const char*>(buffer), *count);
    size_t line_start = 0;
    for (size_t end; (end = pending.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
      if (!take_line(std::string_view(pending).substr(line_start, end - line_start), report)) return;
    }
    // Keeps the unfinished tail for the next chunk: after "frame=1\nout_ti", "out_ti" stays and
    // the next read completes it.
    pending.erase(0, line_start);
  }
}

}  // namespace qiro::bake
