#pragma once
// The folders the asset protocol may serve files from, each with everything
// below it. Nothing is denied.
#include <array>
#include <filesystem>
#include <vector>

namespace qiro::config {

inline constexpr std::array<const char*, 3> kAssetScope = {"$HOME/**", "$APPLOCALDATA/**", "$RESOURCE/**"};

// The scope's folders as paths, in the order above; a folder the system
// cannot name is left out.
std::vector<std::filesystem::path> asset_scope_roots();

}  // namespace qiro::config
