#pragma once
// The bake folder: where bakes live, how a folder handed back by the page is
// checked, and what the folder holds. Every bake command works on the
// canonical form of its folder, which must lie inside the "output-bakes"
// cache.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

inline constexpr const char* kOutputBakesFolder = "output-bakes";
inline constexpr const char* kOutputVideoName = "output.mp4";
inline constexpr const char* kFramesFolder = "frames";
inline constexpr const char* kManifestFileName = "output-bake.json";
inline constexpr const char* kProfileLogName = "output-bake-profile.log";

// The cache folder under the application's local-data folder; not created.
Result<std::filesystem::path> output_bakes_dir(webview::Host& app);

// The canonical form of `directory`, which must exist inside the cache
// (the cache folder itself counts). Creates the cache folder when missing.
Result<std::filesystem::path> resolve_output_bake_path(webview::Host& app, std::string_view directory);

// The path as text, invalid UTF-8 replaced by U+FFFD: the key of the process
// tables and the form of every answered path.
std::string path_display_text(const std::filesystem::path& path);

// A project or output id as one folder name: ASCII letters, digits and "_"
// stay, every other character (per Unicode character, not per byte) becomes
// "-"; an empty id gives "item".
std::string sanitize_bake_name(std::string_view id);

// The folder of one id, unique per id. An id of ASCII letters, digits, "_"
// and "-" only (the program's own ids) is its own folder name, as it always
// was, so the bakes that saved projects point at stay where they are. Any
// other id (where sanitising loses what tells ids apart: "a.b", "a/b" and
// "a-b") gets its sanitised name, cut to leave room, then "." and the
// SipHash-1-3 of the id in 16 hex digits; "." never appears in the names of
// plain ids, so the two kinds never meet.
std::string bake_folder_name(std::string_view id);

// "output-bake.json": what a bake folder holds, for whoever looks into it.
// Nothing reads it back.
struct OutputBakeManifest {
  std::string projectId;
  std::string outputId;
  std::string sequenceId;
  double duration = 0;
  double fps = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Pretty JSON, two-space indent, fields in declaration order, floats in their
// shortest round-trip form with ".0" on whole numbers, no final line break.
std::string serialize_output_bake_manifest(const OutputBakeManifest& manifest);

struct PreparedOutputBake {
  std::string directory;
  std::string path;  // the folder's "output.mp4"
};

nlohmann::ordered_json to_ordered_json(const PreparedOutputBake& prepared);

// The command that creates (or resets) the folder of one output's bake:
// output-bakes/<project id>/<output id>, each named by bake_folder_name;
// removes an earlier bake's "frames" and "output.mp4", writes the manifest,
// keeps the profile log.
Result<PreparedOutputBake> prepare_output_bake_folder(webview::Host& app, std::string project_id,
                                                      std::string output_id, std::string sequence_id,
                                                      double duration, double fps, uint32_t width,
                                                      uint32_t height);

// "output-bake-profile.log": the page's timing records of a bake, one compact
// JSON line each, appended across bakes of the same folder. Answers the log's
// path. Lines written before a failed write stay.
Result<std::string> append_output_bake_profile_log(webview::Host& app, std::string directory,
                                                   std::vector<nlohmann::json> entries);

// Creates or replaces the file with exactly these bytes; failures carry the
// system's own text and leave no file behind (a cut frame or manifest would
// pass for a whole one).
Result<void> write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view text);

}  // namespace qiro::bake
