/*
 * Writes bytes as a JSON array of decimal numbers: 7, 40 and 255 become [7,40,255], and no bytes
 * become [].
 */
#include "lib/dispatch/answer_encoding.h"

namespace qiro::dispatch {

std::string encode_bytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    const unsigned value = bytes[i];
    if (value >= 100) out += static_cast<char>('0' + value / 100);
    // Tests the whole value, so 205 keeps its middle zero.
    if (value >= 10) out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
  }
  out += ']';
  return out;
}

}  // namespace qiro::dispatch
