/*
 * Parses a project document and walks down to its media items, collecting the paths that qualify
 * in document order. A wrong shape on the way down gives an empty list, while a wrong item is
 * merely skipped.
 */
#include "media_tools/project_media.h"

#include <nlohmann/json.hpp>

#include "media_tools/preset_media.h"
#include "platform/system/json_depth.h"

namespace qiro {

std::vector<std::string> project_media_paths(std::string_view document_text) {
  // With exceptions off, malformed text gives a discarded value, which is_object() then rejects.
  const auto document = nlohmann::json::parse(document_text, nullptr, false);
  // The object test must stay first, since value() throws on other types. A missing version reads
  // as null and fails the comparison.
  if (!document.is_object() || !json_depth_within(document) || document.value("schemaVersion", nlohmann::json()) != 1) return {};
  const auto project = document.find("project");
  if (project == document.end() || !project->is_object()) return {};
  const auto items = project->find("mediaItems");
  if (items == project->end() || !items->is_array()) return {};
  std::vector<std::string> paths;
  for (const auto& item : *items) {
    if (!item.is_object()) continue;
    const auto type = item.find("type");
    const auto path = item.find("path");
    if (type == item.end() || path == item.end() || !path->is_string()) continue;
    if (*type != "video" && *type != "audio" && *type != "image") continue;
    const auto text = path->get<std::string>();
    if (is_media_file_extension(text)) paths.push_back(text);
  }
  return paths;
}

}  // namespace qiro
