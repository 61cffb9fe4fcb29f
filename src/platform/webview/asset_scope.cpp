/*
 * Decides which local files a request may reach. asset_request_path strips the token,
 * resolve_asset_path turns the rest into a canonical regular file, and AssetScope compares that
 * with its allowed folders and files. The comparison relies on both sides being canonical, so a
 * caller resolves a path before asking. One mutex guards both collections.
 */
#include "platform/webview/asset_scope.h"

#include <algorithm>

#include "platform/system/path_containment.h"


namespace qiro::webview {

bool path_within(const std::filesystem::path& root, const std::filesystem::path& path) {
  return root.is_absolute() && path.is_absolute() && is_path_inside(path, root);
}

std::optional<std::string> asset_request_path(std::string_view uri_path, std::string_view token) {
  // The two extra characters are the slashes around the token: with token "ab", "/ab/x.png" gives
  // "/x.png". The size test comes first to keep the indexing in range.
  if (token.empty() || uri_path.size() < token.size() + 2 || uri_path[0] != '/' ||
      uri_path.substr(1, token.size()) != token || uri_path[token.size() + 1] != '/')
    return std::nullopt;
  return std::string(uri_path.substr(token.size() + 1));
}

std::optional<std::filesystem::path> resolve_asset_path(std::string_view decoded_path) {
  // A zero byte would cut the path short in the system calls.
  if (decoded_path.empty() || decoded_path.front() != '/' || decoded_path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::error_code error;
  auto canonical = std::filesystem::canonical(std::filesystem::path(decoded_path), error);
  if (error || !std::filesystem::is_regular_file(canonical, error)) return std::nullopt;
  return canonical;
}

void AssetScope::allow(const std::filesystem::path& dir) {
  std::error_code error;
  // A folder that does not exist yet keeps the canonical form of the part that does.
  auto canonical = std::filesystem::weakly_canonical(dir, error);
  // A folder that cannot be resolved is dropped without a word to the caller.
  if (error || !canonical.is_absolute()) return;
  std::lock_guard lock(mutex_);
  if (std::find(roots_.begin(), roots_.end(), canonical) == roots_.end()) roots_.push_back(canonical);
}

bool AssetScope::allow_file(const std::filesystem::path& file) {
  if (!file.is_absolute()) return false;
  auto canonical = resolve_asset_path(file.string());
  if (!canonical) return false;
  std::lock_guard lock(mutex_);
  files_.insert(*canonical);
  return true;
}

bool AssetScope::allows(const std::filesystem::path& canonical_path) const {
  std::lock_guard lock(mutex_);
  return files_.contains(canonical_path) ||
         std::any_of(roots_.begin(), roots_.end(), [&](const auto& root) { return path_within(root, canonical_path); });
}

Result<void> allow_asset_file_in(AssetScope& scope, const std::filesystem::path& file) {
  if (!file.is_absolute()) return make_error("asset file must be an absolute path: " + file.string());
  if (!scope.allow_file(file)) return make_error("asset file is not an existing file: " + file.string());
  return {};
}

}  // namespace qiro::webview
