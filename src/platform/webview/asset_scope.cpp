#include "platform/webview/asset_scope.h"

#include <algorithm>

#include "platform/webview/percent_encoding.h"

namespace qiro::webview {

bool path_within(const std::filesystem::path& root, const std::filesystem::path& path) {
  if (!root.is_absolute() || !path.is_absolute()) return false;
  auto root_it = root.begin();
  auto path_it = path.begin();
  for (; root_it != root.end(); ++root_it, ++path_it) {
    if (root_it->empty()) continue;  // trailing separator of a root like "/home/"
    if (path_it == path.end() || *root_it != *path_it) return false;
  }
  return true;
}

std::optional<std::filesystem::path> resolve_asset_path(std::string_view encoded_path) {
  auto decoded = percent_decode(encoded_path);
  if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return std::nullopt;
  std::filesystem::path path = decoded->front() == '/' ? *decoded : "/" + *decoded;
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_regular_file(canonical, error)) return std::nullopt;
  return canonical;
}

void AssetScope::allow(const std::filesystem::path& dir) {
  std::error_code error;
  // A folder that does not exist yet keeps the canonical form of the part that does.
  auto canonical = std::filesystem::weakly_canonical(dir, error);
  if (error || !canonical.is_absolute()) return;
  std::lock_guard lock(mutex_);
  if (std::find(roots_.begin(), roots_.end(), canonical) == roots_.end()) roots_.push_back(canonical);
}

bool AssetScope::allows(const std::filesystem::path& canonical_path) const {
  std::lock_guard lock(mutex_);
  return std::any_of(roots_.begin(), roots_.end(),
                     [&](const auto& root) { return path_within(root, canonical_path); });
}

std::optional<std::filesystem::path> AssetScope::resolve(std::string_view encoded_path) const {
  auto path = resolve_asset_path(encoded_path);
  if (!path || !allows(*path)) return std::nullopt;
  return path;
}

}  // namespace qiro::webview
