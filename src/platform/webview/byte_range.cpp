#include "platform/webview/byte_range.h"

#include <algorithm>
#include <charconv>

namespace qiro::webview {
namespace {

std::optional<uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::variant<WholeFile, ByteRange, Unsatisfiable> parse_byte_range(std::string_view header, uint64_t file_size) {
  constexpr std::string_view prefix = "bytes=";
  if (!header.starts_with(prefix)) return WholeFile{};
  std::string_view spec = header.substr(prefix.size());
  if (spec.find(',') != std::string_view::npos) return WholeFile{};
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);

  if (first_text.empty()) {  // "bytes=-N": the last N bytes
    auto suffix = number(last_text);
    if (!suffix) return WholeFile{};
    if (*suffix == 0 || file_size == 0) return Unsatisfiable{};
    const uint64_t count = std::min(*suffix, file_size);
    return ByteRange{file_size - count, file_size - 1};
  }
  auto first = number(first_text);
  if (!first) return WholeFile{};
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
