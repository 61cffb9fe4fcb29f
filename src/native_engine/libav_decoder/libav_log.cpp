/*
 * Replaces FFmpeg's log output with one that gathers pieces into whole lines and lets
 * RepeatedLines decide which reach standard error. Lines are gathered per thread without a lock;
 * the shared table is used only under log_mutex.
 */
#include "native_engine/libav_decoder/libav_log.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace qiro::libav {
namespace {

constexpr size_t kMostKinds = 512;

// Each run of digits becomes one '#', so "frame 9 of 120" and "frame 10 of 7" both give "frame #
// of #".
std::string kind_of(const std::string& line) {
  std::string kind;
  kind.reserve(line.size());
  for (char c : line) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (digit && !kind.empty() && kind.back() == '#') continue;
    kind += digit ? '#' : c;
  }
  return kind;
}

std::mutex log_mutex;
RepeatedLines& process_lines() {
  static auto* lines = new RepeatedLines;  // used by FFmpeg's threads up to the end
  return *lines;
}

void counting_log(void* context, int level, const char* format, va_list arguments) {
  if (level > av_log_get_level()) return;
  // FFmpeg may send one line in several calls, so the prefix state and the unfinished text are
  // kept per thread and two threads' lines do not mix.
  thread_local int print_prefix = 1;
  thread_local std::string pending;
  char piece[1024];
  av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &print_prefix);
  pending += piece;
  if (pending.empty() || pending.back() != '\n') {
    // Text that never brings a newline is ended by force at 4096 bytes, which bounds the buffer.
    if (pending.size() < 4096) return;
    pending += '\n';
  }
  std::string line;
  line.swap(pending);
  std::lock_guard lock(log_mutex);
  if (auto text = process_lines().admit(line, RepeatedLines::Clock::now())) std::fputs(text->c_str(), stderr);
}

}  // namespace

std::optional<std::string> RepeatedLines::admit(const std::string& line, Clock::time_point now) {
  // Bounds the table. Clearing also forgets the pending counts, and known kinds print as new
  // again.
  if (seen_.size() >= kMostKinds) seen_.clear();
  auto [entry, first] = seen_.try_emplace(kind_of(line));
  Seen& seen = entry->second;
  if (first) {
    seen.printed = now;
    return line;
  }
  // Measured from the last printed line, not the last repeat, so a steady stream still prints
  // about every quiet_. If 40 repeats follow within 5 seconds, the next at 6 seconds ends with
  // "(and 40 more like it)".
  if (now - seen.printed < quiet_) {
    ++seen.unprinted;
    return std::nullopt;
  }
  std::string text = line;
  if (seen.unprinted > 0) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    text += " (and " + std::to_string(seen.unprinted) + " more like it)\n";
  }
  seen.unprinted = 0;
  seen.printed = now;
  return text;
}

void install_repeat_counting_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(counting_log); });
}

}  // namespace qiro::libav
