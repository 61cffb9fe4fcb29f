/*
 * Decodes in two passes over the symbols. The first refuses foreign symbols and misplaced padding,
 * so the second can shift six-bit values without testing them. Length and padding are settled in
 * between, and the leftover bits last.
 */
#include "platform/system/base64_decode.h"

#include <string>

namespace qiro {

namespace {

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Error symbol_error(const char* what, unsigned char c, size_t offset) {
  return make_error(std::string(what) + " " + std::to_string(c) + " at offset " + std::to_string(offset));
}

}  // namespace

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view symbols = text.substr(0, text.size() - padding);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(symbols[i]);
    if (c == '=') return make_error("invalid padding");
    if (symbol_value(c) < 0) return symbol_error("invalid symbol", c, i);
  }
  // A lone leftover symbol carries six bits, too few for a byte.
  if (symbols.size() % 4 == 1) return make_error("invalid length");
  if (text.size() % 4 != 0) return make_error("invalid padding");
  const size_t tail = symbols.size() % 4;  // 0, 2 or 3 symbols in the last group
  if ((tail == 0 && padding != 0) || (tail != 0 && tail + padding != 4)) return make_error("invalid padding");

  std::vector<uint8_t> bytes;
  // Three bytes per full group and at most two from the tail, so the vector never regrows.
  bytes.reserve(symbols.size() / 4 * 3 + 2);
  uint32_t accumulator = 0;
  int bits = 0;
  for (unsigned char c : symbols) {
    // "TWE=": T (19) and W (22) make 1238, whose top eight of twelve bits are 77; the remaining 6
    // joins E (4) as 388, giving 97 and leaving zero.
    accumulator = (accumulator << 6) | static_cast<uint32_t>(symbol_value(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(accumulator >> bits));
      // Keeps just the bits not yet written, which the final zero test relies on.
      accumulator &= (1u << bits) - 1;
    }
  }
  // The bits left over past the last byte must be zero.
  if (accumulator != 0) {
    const size_t last = symbols.size() - 1;
    return symbol_error("invalid last symbol", static_cast<unsigned char>(symbols[last]), last);
  }
  return bytes;
}

}  // namespace qiro
