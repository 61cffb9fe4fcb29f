/*
 * Feeds the installed family names through one tidying pass. Each name is paired with a lower-case
 * key, the pairs are sorted by key, and neighbours are compared so that duplicates fall out; the
 * keys are then dropped.
 */
#include "lib/system_commands/system_fonts.h"

#include <algorithm>

#include "platform/system/font_families.h"
#include "platform/system/unicode_text.h"

namespace qiro::system_commands {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::vector<std::string> fallback_font_names() {
  return {"Arial", "Calibri", "Segoe UI", "Times New Roman"};
}

std::vector<std::string> tidy_font_names(std::vector<std::string> names) {
  struct Keyed {
    std::string key;
    std::string name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (auto& raw : names) {
    std::string name = trim_white_space(raw);
    if (name.empty()) continue;
    // Braced initialisation runs left to right, so the key is computed before name is moved from.
    keyed.push_back({unicode_lower_case(name), std::move(name)});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<std::string> kept;
  for (auto& entry : keyed) {
    // Looking only at the last kept name relies on the sort: "Arial", "ARIAL" and "arial" share
    // one key and stand together, so the first listed stays. Names that differ in the case of a
    // non-ASCII letter are both kept.
    if (!kept.empty() && equal_ignoring_ascii_case(kept.back(), entry.name)) continue;
    kept.push_back(std::move(entry.name));
  }
  if (kept.empty()) return fallback_font_names();
  return kept;
}

Result<std::vector<std::string>> get_system_fonts() {
  return tidy_font_names(installed_font_families());
}

}  // namespace qiro::system_commands
