#pragma once
// The one byte range of a Range header, as media players send it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace qiro::webview {

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
  uint64_t length() const { return last - first + 1; }
};

struct WholeFile {};      // no usable Range header: 200 with everything
struct Unsatisfiable {};  // 416

// Several ranges, or a header this does not understand, are answered as the
// whole file, which HTTP allows.
std::variant<WholeFile, ByteRange, Unsatisfiable> parse_byte_range(std::string_view header, uint64_t file_size);

}  // namespace qiro::webview
