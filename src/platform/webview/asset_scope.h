#pragma once
// Which local files the page may load through the asset address.
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/system/result.h"

namespace qiro::webview {

// True when `path` is `root` or lies below it, compared whole component by
// component (so /home/al does not contain /home/alice2). Both must already be
// canonical; nothing here touches the file system.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& path);

// The file path an asset address names: the decoded request path after
// "/{token}" (libsoup hands the path over percent-decoded). Nothing without
// the token.
std::optional<std::string> asset_request_path(std::string_view decoded_uri_path, std::string_view token);

// The canonical form (links resolved) of an absolute path naming an existing
// regular file; nothing otherwise.
std::optional<std::filesystem::path> resolve_asset_path(std::string_view decoded_path);

// The allowed folders and single files, each kept in canonical form.
// Thread-safe.
class AssetScope {
 public:
  void allow(const std::filesystem::path& dir);
  // One existing regular file, and nothing beside or below it; false for a
  // folder, a missing path or one that cannot be resolved.
  bool allow_file(const std::filesystem::path& file);
  bool allows(const std::filesystem::path& canonical_path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> roots_;
  std::set<std::filesystem::path> files_;
};

// AssetScope::allow_file with the host's error texts.
Result<void> allow_asset_file_in(AssetScope& scope, const std::filesystem::path& file);

}  // namespace qiro::webview
