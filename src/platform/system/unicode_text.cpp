/*
 * Trims and lower-cases UTF-8 text through GLib, working on whole characters so that a multi-byte
 * space is recognised and none is cut in half.
 */
#include "platform/system/unicode_text.h"

#include <glib.h>

#include <memory>

namespace qiro {
namespace {

struct GFree { void operator()(gchar* s) const { g_free(s); } };

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && is_white_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back over continuation bytes to the start of the last character, so `end` stays on a
    // character boundary.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !is_white_space(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

std::string unicode_lower_case(std::string_view text) {
  // The length is passed because a string_view need not end in a zero byte.
  std::unique_ptr<gchar, GFree> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
  return lowered ? std::string(lowered.get()) : std::string(text);
}

}  // namespace qiro
