#pragma once
// Where bakes live and how a folder handed back by the page is checked: every
// bake command works on the canonical form of its folder, which must lie
// inside the "output-bakes" cache.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

inline constexpr const char* kOutputBakesFolder = "output-bakes";

// The cache folder under the application's local-data folder; not created.
Result<std::filesystem::path> output_bakes_dir(webview::Host& app);

// The canonical form of `directory`, which must exist inside the cache
// (the cache folder itself counts). Creates the cache folder when missing.
Result<std::filesystem::path> resolve_output_bake_path(webview::Host& app, std::string_view directory);

// The path as text, invalid UTF-8 replaced by U+FFFD: the key of the process
// tables and the form of every answered path.
std::string path_display_text(const std::filesystem::path& path);

// The system's text of a failed file operation.
std::string io_error_text(const std::error_code& error);

}  // namespace qiro::bake
