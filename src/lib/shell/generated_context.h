#pragma once
// Everything the application is built from, made once at start-up from the
// built-in configuration and the embedded front end: identity, the windows
// that exist from the start, the assets, the window icon, the resource folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_asset_table.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::shell {

struct GeneratedContext {
  std::string product_name;
  std::string version;
  std::vector<webview::WindowOptions> windows;
  // The decoded file under an absolute path ("/index.html"), or nothing.
  std::function<std::optional<std::vector<uint8_t>>(std::string_view path)> assets;
  std::vector<uint8_t> icon_rgba;
  int icon_size = 0;
  std::filesystem::path resource_dir;
};

// Fails with a text when the resource folder cannot be found.
Result<GeneratedContext> build_generated_context(const config::EmbeddedAssetTable& assets);

}  // namespace qiro::shell
