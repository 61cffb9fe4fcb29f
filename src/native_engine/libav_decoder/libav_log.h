#pragma once
// FFmpeg's own lines on standard error, with repeats counted: a corrupt file
// makes the decoder say the same thing (with other numbers) hundreds of
// times a second.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace qiro::libav {

// Lines are the same when they differ only in their digits. The first of a
// kind is printed; its repeats are counted and told with the next one of
// the kind that comes after a quiet spell. Not thread-safe.
class RepeatedLines {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RepeatedLines(Clock::duration quiet = std::chrono::seconds(5)) : quiet_(quiet) {}

  // What to print for this line (ending in a newline) now, or none.
  std::optional<std::string> admit(const std::string& line, Clock::time_point now);

 private:
  struct Seen {
    Clock::time_point printed;
    uint64_t unprinted = 0;
  };
  std::unordered_map<std::string, Seen> seen_;
  Clock::duration quiet_;
};

// Puts the counting in front of FFmpeg's log, once per process.
void install_repeat_counting_log();

}  // namespace qiro::libav
