#include "lib/bake/bake_name.h"

namespace qiro::bake {

namespace {

bool kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A UTF-8 continuation byte belongs to the character before it.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string sanitize_bake_name(std::string_view id) {
  if (id.empty()) return "item";
  std::string name;
  name.reserve(id.size());
  for (unsigned char c : id) {
    if (kept(c)) {
      name.push_back(static_cast<char>(c));
    } else if (!continuation(c)) {
      name.push_back('-');
    }
  }
  return name;
}

}  // namespace qiro::bake
