/*
 * Prepares one output's bake folder: checks the numbers, creates the folder, clears what an
 * earlier bake left, then writes a new manifest and answers the paths. A failure part way leaves
 * the steps before it done.
 */
#include "lib/bake/prepare_output_bake.h"

#include <cmath>
#include <system_error>

#include "lib/bake/bake_file_io.h"
#include "lib/bake/bake_files.h"
#include "lib/bake/bake_name.h"
#include "lib/bake/output_bake_manifest.h"
#include "lib/bake/output_bake_paths.h"

namespace qiro::bake {

namespace fs = std::filesystem;

nlohmann::ordered_json to_ordered_json(const PreparedOutputBake& prepared) {
  return nlohmann::ordered_json{{"directory", prepared.directory}, {"path", prepared.path}};
}

Result<PreparedOutputBake> prepare_output_bake_folder(webview::Host& app, std::string project_id,
                                                      std::string output_id, std::string sequence_id,
                                                      double duration, double fps, uint32_t width,
                                                      uint32_t height) {
  // These checks come before any disk access, so refused values leave an existing bake untouched.
  if (width == 0 || height == 0) return make_error("output bake size must be greater than zero");
  // NaN compares false with everything and infinity is above zero, so "<= 0" alone would let both
  // through.
  if (!std::isfinite(duration) || duration <= 0) return make_error("output bake duration must be greater than zero");
  if (!std::isfinite(fps) || fps <= 0) return make_error("output bake fps must be greater than zero");

  auto cache = output_bakes_dir(app);
  if (!cache) return make_error(cache.error());
  // A sanitised name holds no separator or dot, so each id adds exactly one level: "a/b" becomes
  // "a-b". Ids that differ only in replaced characters share a folder.
  const fs::path folder = *cache / sanitize_bake_name(project_id) / sanitize_bake_name(output_id);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return make_error(io_error_text(error));

  const fs::path frames = folder / kFramesFolder;
  // symlink_status looks at a link itself, so a dangling link is found too, and remove_all then
  // deletes the link, not its target.
  if (fs::symlink_status(frames, error).type() != fs::file_type::not_found && !error) {
    fs::remove_all(frames, error);
    if (error) return make_error(io_error_text(error));
  }
  error.clear();
  fs::remove(folder / kOutputVideoName, error);  // an earlier video may be missing or in use

  // The manifest keeps the ids as given, not their sanitised forms. They are moved from here on,
  // so the folder name had to be built earlier.
  const OutputBakeManifest manifest{std::move(project_id), std::move(output_id), std::move(sequence_id),
                                    duration, fps, width, height};
  if (auto written = write_whole_file(folder / kManifestFileName, serialize_output_bake_manifest(manifest)); !written) {
    return make_error(written.error());
  }
  return PreparedOutputBake{path_display_text(folder), path_display_text(folder / kOutputVideoName)};
}

}  // namespace qiro::bake
