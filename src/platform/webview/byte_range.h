#pragma once
// The byte range of a Range header, as media players send it.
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

// Only the first range of a list is answered: a multi-part answer would have
// to be built whole, and a player never asks for one. A header this does not
// understand is answered as the whole file, which HTTP allows. Positions
// too large for 64 bits lie past any end.
std::variant<WholeFile, ByteRange, Unsatisfiable> parse_byte_range(std::string_view header, uint64_t file_size);

}  // namespace qiro::webview
