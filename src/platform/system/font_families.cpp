/*
 * Asks fontconfig for the family of every font and copies one name from each before the owning
 * pointers release the C objects.
 */
#include "platform/system/font_families.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <memory>

namespace qiro {
namespace {

struct PatternFree { void operator()(FcPattern* p) const { FcPatternDestroy(p); } };
struct ObjectSetFree { void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); } };
struct FontSetFree { void operator()(FcFontSet* s) const { FcFontSetDestroy(s); } };
struct GFree { void operator()(gchar* s) const { g_free(s); } };

std::string valid_utf8(const char* text) {
  // GLib returns a new string here, so it is owned and released with g_free.
  std::unique_ptr<gchar, GFree> repaired(g_utf8_make_valid(text, -1));
  return std::string(repaired.get());
}

}  // namespace

std::vector<std::string> installed_font_families() {
  std::vector<std::string> names;
  // Lets a long-running program notice fonts added or removed since fontconfig loaded its
  // configuration.
  FcInitBringUptoDate();
  // An empty pattern sets no conditions, so it matches all fonts.
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !objects) return names;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    // Points into the font set's memory and must not be freed here.
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
      names.push_back(valid_utf8(reinterpret_cast<const char*>(family)));
    }
  }
  return names;
}

}  // namespace qiro
