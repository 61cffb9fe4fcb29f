#pragma once
// The preset media the program ships in its resource folder, listed for the
// front end's start-up import.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro {

struct PresetMediaEntry {
  std::string path;    // as found below its root
  std::string folder;  // relative to the root with "/", or "Preset" for the root itself
};

nlohmann::ordered_json to_ordered_json(const PresetMediaEntry& entry);

// The video, audio and image extensions that import takes and the preset
// list shows (compared in lower case).
bool is_media_file_extension(const std::filesystem::path& file);

// The folders looked at, in order: resources/preset-media under the working
// directory, then preset-media and resources/preset-media under the resource
// folder (each when that folder is known).
std::vector<std::filesystem::path> preset_media_roots(const Result<std::filesystem::path>& working_dir,
                                                      const Result<std::filesystem::path>& resource_dir);

// What of a root may join the asset scope: its canonical form, only when it
// lies inside the canonical resource folder; otherwise the reason. A root
// that is a link elsewhere (to /etc, say) would widen the scope to its target.
Result<std::filesystem::path> preset_root_for_asset_scope(const std::filesystem::path& root,
                                                          const Result<std::filesystem::path>& resource_dir);

// Scans every existing root once (a folder reached twice counts once), after
// handing it to `allow_root`; a file hides later files with the same relative
// path, letter case ignored. Sorted by folder, then path, in lower case.
std::vector<PresetMediaEntry> scan_preset_media_roots(
    const std::vector<std::filesystem::path>& roots,
    const std::function<void(const std::filesystem::path&)>& allow_root);

}  // namespace qiro
