#pragma once
// Canonical paths and whether one lies inside another, compared by whole
// components so that /home/al does not contain /home/alice2.
#include <filesystem>

#include "platform/system/result.h"

namespace qiro {

// Resolves every link and "."/".."; the path must exist. Errors are the
// system's text (a NUL byte in the path is refused as paths::check_path_text
// does).
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);
// As canonical_path, but a missing tail is kept as written (normalised), so
// a file about to be created can be checked.
Result<std::filesystem::path> weakly_canonical_path(const std::filesystem::path& path);

// True when child equals root or lies below it. Both are compared as given
// (after lexical normalisation): pass canonical paths when links matter.
// Relative paths are never inside an absolute root and vice versa.
bool is_path_inside(const std::filesystem::path& child, const std::filesystem::path& root);

}  // namespace qiro
