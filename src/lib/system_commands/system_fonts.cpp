#include "lib/system_commands/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>
#include <memory>

namespace qiro::system_commands {
namespace {

struct PatternFree { void operator()(FcPattern* p) const { FcPatternDestroy(p); } };
struct ObjectSetFree { void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); } };
struct FontSetFree { void operator()(FcFontSet* s) const { FcFontSetDestroy(s); } };
struct GFree { void operator()(gchar* s) const { g_free(s); } };

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trim_white_space(const std::string& text) {
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  while (begin < end && is_white_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !is_white_space(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

std::string lower_case(const std::string& text) {
  std::unique_ptr<gchar, GFree> lowered(g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())));
  return lowered ? std::string(lowered.get()) : text;
}

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

// Fontconfig's names are UTF-8; anything else is repaired so the text
// functions above stay on valid input.
std::string valid_utf8(const char* text) {
  std::unique_ptr<gchar, GFree> repaired(g_utf8_make_valid(text, -1));
  return std::string(repaired.get());
}

std::vector<std::string> fontconfig_family_names() {
  std::vector<std::string> names;
  FcInitBringUptoDate();
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !objects) return names;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // The first family name is the font's own; the others are translations.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
      names.push_back(valid_utf8(reinterpret_cast<const char*>(family)));
    }
  }
  return names;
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
    keyed.push_back({lower_case(name), std::move(name)});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<std::string> kept;
  for (auto& entry : keyed) {
    if (!kept.empty() && equal_ignoring_ascii_case(kept.back(), entry.name)) continue;
    kept.push_back(std::move(entry.name));
  }
  if (kept.empty()) return fallback_font_names();
  return kept;
}

Result<std::vector<std::string>> get_system_fonts() {
  return tidy_font_names(fontconfig_family_names());
}

}  // namespace qiro::system_commands
