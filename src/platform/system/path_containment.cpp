/*
 * Resolves paths through the file system, and tests containment on the path text alone, component
 * by component.
 */
#include "platform/system/path_containment.h"

#include <system_error>

#include "platform/system/os_error.h"
#include "platform/system/paths.h"

namespace qiro {

namespace fs = std::filesystem;

Result<fs::path> canonical_path(const fs::path& path) {
  if (auto usable = paths::check_path_text(path.native()); !usable) return make_error(usable.error());
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  // The error_code overload reports failure here instead of throwing.
  if (error) return make_error(os_error_text(error));
  return resolved;
}

Result<fs::path> weakly_canonical_path(const fs::path& path) {
  if (auto usable = paths::check_path_text(path.native()); !usable) return make_error(usable.error());
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return make_error(os_error_text(error));
  return resolved;
}

bool is_path_inside(const fs::path& child, const fs::path& root) {
  if (child.is_absolute() != root.is_absolute()) return false;
  // Folds "/srv/a/../b" into "/srv/b" first, so it does not count as inside "/srv/a".
  const fs::path normal_child = child.lexically_normal();
  const fs::path normal_root = root.lexically_normal();
  auto child_part = normal_child.begin();
  for (const fs::path& root_part : normal_root) {
    // A trailing separator normalises to an empty last component.
    if (root_part.empty()) continue;
    // With root "/srv/a", child "/srv/ab" differs at the last component and child "/srv" runs out
    // early; both are outside.
    if (child_part == normal_child.end() || *child_part != root_part) return false;
    ++child_part;
  }
  // A lexical ".." left in the child could climb back out of the root.
  for (; child_part != normal_child.end(); ++child_part) {
    // Normalising keeps leading ".." in relative paths: for root ".." and child "../../x" the
    // first components match, and the second ".." is refused here.
    if (*child_part == "..") return false;
  }
  return true;
}

}  // namespace qiro
