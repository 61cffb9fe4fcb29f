/*
 * Turns a Range header and a file size into the whole file, one inclusive range or a refusal. The
 * text after "bytes=" is cut at the first comma and split at its first dash. Syntax it cannot read
 * means the whole file, while a readable start beyond the end is unsatisfiable.
 */
#include "platform/webview/byte_range.h"

#include <algorithm>
#include <limits>

namespace qiro::webview {
namespace {

// Decimal digits only; a value beyond 64 bits saturates.
std::optional<uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so the product cannot overflow; once at kMax the value stays
    // there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::variant<WholeFile, ByteRange, Unsatisfiable> parse_byte_range(std::string_view header, uint64_t file_size) {
  constexpr std::string_view prefix = "bytes=";
  if (!header.starts_with(prefix)) return WholeFile{};
  std::string_view spec = header.substr(prefix.size());
  spec = trimmed(spec.substr(0, spec.find(',')));
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);

  if (first_text.empty()) {  // "bytes=-N": the last N bytes
    auto suffix = number(last_text);
    if (!suffix) return WholeFile{};
    if (*suffix == 0 || file_size == 0) return Unsatisfiable{};
    // For a file of 200 bytes, "bytes=-500" is capped to 200 and gives 0 to 199.
    const uint64_t count = std::min(*suffix, file_size);
    return ByteRange{file_size - count, file_size - 1};
  }
  auto first = number(first_text);
  if (!first) return WholeFile{};
  // This also catches every start in an empty file, so the subtraction below cannot wrap.
  if (*first >= file_size) return Unsatisfiable{};
  uint64_t last = file_size - 1;
  if (!last_text.empty()) {
    auto requested = number(last_text);
    if (!requested || *requested < *first) return WholeFile{};
    last = std::min(last, *requested);
  }
  return ByteRange{*first, last};
}

}  // namespace qiro::webview
