/*
 * Finds the bake cache and turns a folder named by the caller into a canonical path inside it. The
 * checks run in order: the cache is created, both paths are made canonical, and only then are they
 * compared.
 */
#include "lib/bake/output_bake_paths.h"

#include <system_error>

#include "lib/media_tools/utf8_lossy.h"
#include "platform/system/os_error.h"
#include "platform/system/path_containment.h"

namespace qiro::bake {

namespace fs = std::filesystem;

Result<fs::path> output_bakes_dir(webview::Host& app) {
  auto base = app.app_local_data_dir();
  if (!base) return make_error(base.error());
  return *base / kOutputBakesFolder;
}

Result<fs::path> resolve_output_bake_path(webview::Host& app, std::string_view directory) {
  auto cache = output_bakes_dir(app);
  if (!cache) return make_error(cache.error());
  std::error_code error;
  // The cache has to exist before its canonical form can be asked for; a cache that is already
  // there is no error.
  fs::create_directories(*cache, error);
  if (error) return make_error(io_error_text(error));
  auto canonical_cache = canonical_path(*cache);
  if (!canonical_cache) return make_error("failed to resolve output bake cache dir: " + canonical_cache.error());
  // An empty text names no folder (not the working directory).
  auto canonical_directory = directory.empty() ? Result<fs::path>(make_error(os_error_text(ENOENT)))
                                               : canonical_path(fs::path(directory));
  if (!canonical_directory) return make_error("failed to resolve output bake path: " + canonical_directory.error());
  // Comparing canonical forms means that ".." steps and symbolic links are resolved before
  // containment is judged.
  if (!is_path_inside(*canonical_directory, *canonical_cache)) {
    return make_error("output bake path is outside the output bake cache");
  }
  return *canonical_directory;
}

// Invalid bytes do not survive the conversion, so the text serves as a key and for display, not as
// the path's exact bytes.
std::string path_display_text(const fs::path& path) { return utf8_lossy(path.native()); }

std::string io_error_text(const std::error_code& error) { return os_error_text(error); }

}  // namespace qiro::bake
