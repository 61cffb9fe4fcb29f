/*
 * Text rules that tie a monitor's rectangle to a window label and to a URL parameter. One function
 * writes the key; others rewrite it, for labels by flattening its punctuation, for addresses by an
 * encoding that can be undone.
 */
#include "lib/windows/display_key.h"

namespace qiro::windows {
namespace {

bool is_ascii_alphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string format_display_key(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  return std::to_string(x) + ":" + std::to_string(y) + ":" + std::to_string(width) + "x" +
         std::to_string(height);
}

// The key "-1920:0:1920x1080" becomes "-1920-0-1920x1080": minus sign and colon both end as "-",
// so the key cannot be recovered from a label.
std::string sanitize_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    ++i;
    if (is_ascii_alphanumeric(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('-');
    // Bytes from 0xC0 up start a sequence, and the bytes that continue it are skipped so that it
    // yields one dash. A stray continuation byte does not enter this branch and gives a dash of
    // its own.
    if (c >= 0xC0) {
      while (i < text.size() && is_utf8_continuation(static_cast<unsigned char>(text[i]))) ++i;
    }
  }
  return out;
}

std::string format_projection_label(std::string_view display_key) {
  return std::string(kProjectionOutputPrefix) + "-" + sanitize_label(display_key);
}

bool is_projection_output_label(std::string_view label) {
  return label.starts_with(kProjectionOutputPrefix);
}

std::string percent_encode_display_key(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size());
  for (const char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first: ":" is 0x3A and becomes "%3A".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace qiro::windows
