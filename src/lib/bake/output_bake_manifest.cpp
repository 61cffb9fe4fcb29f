/*
 * Builds the manifest's JSON by joining strings, so the layout and the number format are fixed
 * here; only the quoting of text is left to the JSON library.
 */
#include "lib/bake/output_bake_manifest.h"

#include <nlohmann/json.hpp>

#include "records/json_words.h"

namespace qiro::bake {

namespace {

std::string json_text(const std::string& text) {
  // dump() adds the quotes and escapes. The replace handler turns invalid UTF-8 into U+FFFD, where
  // the default one would throw.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string serialize_output_bake_manifest(const OutputBakeManifest& manifest) {
  std::string text = "{\n";
  text += "  \"projectId\": " + json_text(manifest.projectId) + ",\n";
  text += "  \"outputId\": " + json_text(manifest.outputId) + ",\n";
  text += "  \"sequenceId\": " + json_text(manifest.sequenceId) + ",\n";
  text += "  \"duration\": " + format_shortest_double(manifest.duration) + ",\n";
  text += "  \"fps\": " + format_shortest_double(manifest.fps) + ",\n";
  text += "  \"width\": " + std::to_string(manifest.width) + ",\n";
  text += "  \"height\": " + std::to_string(manifest.height) + "\n";
  text += "}";
  return text;
}

}  // namespace qiro::bake
