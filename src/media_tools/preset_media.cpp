/*
 * Finds media files below a few candidate folders and returns them as one sorted list without
 * duplicates. The caller builds the roots, then passes them to the scan, which walks each distinct
 * one recursively and reports it to a callback first. One Scan value carries the results through
 * the recursion and from root to root, so the order of the roots decides which of two files with
 * the same relative path is kept.
 */
#include "media_tools/preset_media.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <tuple>

#include "platform/system/path_containment.h"

namespace qiro {

namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string text) {
  // The cast matters for names beyond ASCII: where char is signed, their bytes would reach tolower
  // as negative values, which is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Entries and keys build up over all roots, while visited is emptied before each root.
struct Scan {
  std::vector<PresetMediaEntry> entries;
  std::set<std::string> keys;
  std::set<fs::path> visited;  // a link back up the tree must not recurse forever
};

// The root stays the same at every depth, since keys and folder names are relative to it; only the
// folder changes.
void scan_folder(const fs::path& root, const fs::path& folder, Scan& scan) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (!error && !scan.visited.insert(real).second) return;
  fs::directory_iterator entries(folder, error);
  if (error) return;  // unreadable folders only shorten the list
  for (const fs::directory_entry& entry : entries) {
    const fs::file_status status = entry.status(error);  // links followed
    if (error) continue;
    if (fs::is_directory(status)) {
      scan_folder(root, entry.path(), scan);
      continue;
    }
    if (!fs::is_regular_file(status) || !is_media_file_extension(entry.path())) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    // A first "Loops/A.mp4" hides a later "loops/a.MP4", in another root or in the same one.
    if (!scan.keys.insert(lower_ascii(relative.generic_string())).second) continue;
    const std::string parent = relative.parent_path().generic_string();
    // Below root "/r", "/r/Loops/x.mp4" gets the folder "Loops", while "/r/x.mp4" has an empty
    // parent and gets "Preset".
    scan.entries.push_back({entry.path().string(), parent.empty() || parent == "." ? "Preset" : parent});
  }
}

}  // namespace

nlohmann::ordered_json to_ordered_json(const PresetMediaEntry& entry) {
  return nlohmann::ordered_json{{"path", entry.path}, {"folder", entry.folder}};
}

bool is_media_file_extension(const fs::path& file) {
  static const std::set<std::string> kExtensions = {
      ".mp4", ".mov", ".m4v", ".mkv", ".avi", ".webm",  // video
      ".mp3", ".wav", ".m4a", ".aac", ".ogg", ".flac",  // audio
      ".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp",  // image
  };
  return kExtensions.count(lower_ascii(file.extension().string())) > 0;
}

std::vector<fs::path> preset_media_roots(const Result<fs::path>& working_dir, const Result<fs::path>& resource_dir) {
  std::vector<fs::path> roots;
  if (working_dir) roots.push_back(*working_dir / "resources" / "preset-media");
  if (resource_dir) {
    roots.push_back(*resource_dir / "preset-media");
    roots.push_back(*resource_dir / "resources" / "preset-media");
  }
  return roots;
}

Result<fs::path> preset_root_for_asset_scope(const fs::path& root, const Result<fs::path>& resource_dir) {
  if (!resource_dir) return make_error(resource_dir.error());
  // Both paths are resolved before they are compared, as links or ".." could make an outside
  // folder look like an inside one.
  auto canonical_root = canonical_path(root);
  if (!canonical_root) return make_error(canonical_root.error());
  auto canonical_resources = canonical_path(*resource_dir);
  if (!canonical_resources) return make_error(canonical_resources.error());
  if (!is_path_inside(*canonical_root, *canonical_resources)) {
    return make_error("it lies outside the resource folder " + canonical_resources->string());
  }
  return *canonical_root;
}

std::vector<PresetMediaEntry> scan_preset_media_roots(const std::vector<fs::path>& roots,
                                                      const std::function<void(const fs::path&)>& allow_root) {
  Scan scan;
  std::set<std::string> root_keys;
  for (const fs::path& root : roots) {
    std::error_code error;
    if (!fs::is_directory(root, error)) continue;
    const fs::path canonical = fs::canonical(root, error);
    // When the root cannot be resolved, its spelling serves as the key instead.
    if (!root_keys.insert(error ? root.string() : canonical.string()).second) continue;
    allow_root(root);
    // A folder seen through an earlier root must be walked again, because its files can have other
    // relative paths here. Those with the same relative path are still dropped by their keys.
    scan.visited.clear();
    scan_folder(root, root, scan);
  }
  const auto order = [](const PresetMediaEntry& entry) {
    return std::make_tuple(lower_ascii(entry.folder), lower_ascii(entry.path));
  };
  std::sort(scan.entries.begin(), scan.entries.end(),
            [&](const PresetMediaEntry& a, const PresetMediaEntry& b) { return order(a) < order(b); });
  // A member is not moved implicitly on return, so without std::move the whole list would be
  // copied.
  return std::move(scan.entries);
}

}  // namespace qiro
