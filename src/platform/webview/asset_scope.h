#pragma once
// Which local files the page may load through the asset address.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro::webview {

// True when `path` is `root` or lies below it, compared whole component by
// component (so /home/al does not contain /home/alice2). Both must already be
// canonical; nothing here touches the file system.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& path);

// The file an asset address names: the percent-decoded request path after the
// token, made absolute and canonical (links resolved). Nothing when it does
// not decode or names no existing file.
std::optional<std::filesystem::path> resolve_asset_path(std::string_view encoded_path);

// The allowed folders, each kept in canonical form. Thread-safe.
class AssetScope {
 public:
  void allow(const std::filesystem::path& dir);
  bool allows(const std::filesystem::path& canonical_path) const;
  // resolve_asset_path, then the scope check; nothing when refused.
  std::optional<std::filesystem::path> resolve(std::string_view encoded_path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> roots_;
};

}  // namespace qiro::webview
