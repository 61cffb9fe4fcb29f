/*
 * Collects the folders the system can name, in the order of kAssetScope, which must change along
 * with this list.
 */
#include "config/asset_scope.h"

#include "platform/system/paths.h"

namespace qiro::config {

std::vector<std::filesystem::path> asset_scope_roots() {
  std::vector<std::filesystem::path> roots;
  for (auto folder : {paths::home_dir(), paths::app_local_data_dir(), paths::resource_dir()}) {
    if (folder) roots.push_back(std::move(*folder));
  }
  return roots;
}

}  // namespace qiro::config
