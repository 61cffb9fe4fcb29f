/*
 * Prepares, checks and fills the folders that bakes are kept in. prepare_output_bake_folder turns
 * the project and output ids into folder names, clears what an earlier bake left and writes a
 * manifest. The page gets the folder back as text and returns it with later commands, where
 * resolve_output_bake_path must accept it before anything is written, as
 * append_output_bake_profile_log shows. Whole files go through write_whole_file, which removes a
 * file it could not finish; the log is only ever appended to.
 */
#include "bake/bake_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/system/os_error.h"
#include "platform/system/path_containment.h"
#include "platform/system/siphash.h"
#include "platform/system/unique_fd.h"
#include "platform/system/utf8.h"
#include "platform/system/write_all.h"
#include "records/json_words.h"

namespace qiro::bake {

namespace fs = std::filesystem;

namespace {

// The caller picks O_TRUNC for a fresh file or O_APPEND for a log. O_CLOEXEC keeps the descriptor
// from being inherited by programs that are started meanwhile, such as ffmpeg.
Result<UniqueFd> open_for_writing(const fs::path& path, int mode_flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode_flags, 0644);
  if (fd < 0) return make_error(last_os_error_text());
  return UniqueFd(fd);
}

bool kept_in_name(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A UTF-8 continuation byte belongs to the character before it.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Quotes and escapes the text as one JSON string. With the replace handler, invalid UTF-8 becomes
// U+FFFD; the default handler would throw.
std::string json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Result<fs::path> output_bakes_dir(webview::Host& app) {
  auto base = app.app_local_data_dir();
  if (!base) return make_error(base.error());
  return *base / kOutputBakesFolder;
}

Result<fs::path> resolve_output_bake_path(webview::Host& app, std::string_view directory) {
  auto cache = output_bakes_dir(app);
  if (!cache) return make_error(cache.error());
  std::error_code error;
  // The cache is created first so that it can be resolved even before the first bake. A folder
  // that already exists is no error.
  fs::create_directories(*cache, error);
  if (error) return make_error(os_error_text(error));
  auto canonical_cache = canonical_path(*cache);
  if (!canonical_cache) return make_error("failed to resolve output bake cache dir: " + canonical_cache.error());
  // An empty text names no folder (not the working directory).
  auto canonical_directory = directory.empty() ? Result<fs::path>(make_error(os_error_text(ENOENT)))
                                               : canonical_path(fs::path(directory));
  if (!canonical_directory) return make_error("failed to resolve output bake path: " + canonical_directory.error());
  // Both sides are canonical by now, so neither ".." nor a symbolic link in the given text can
  // make an outside folder look like an inside one.
  if (!is_path_inside(*canonical_directory, *canonical_cache)) {
    return make_error("output bake path is outside the output bake cache");
  }
  return *canonical_directory;
}

std::string path_display_text(const fs::path& path) { return utf8_lossy(path.native()); }

// Works byte by byte: the lead byte of a multi-byte character gives the "-" and its continuation
// bytes give nothing. So "a.é", four bytes long, becomes "a--". The result is pure ASCII, and
// different ids can share it.
std::string sanitize_bake_name(std::string_view id) {
  if (id.empty()) return "item";
  std::string name;
  name.reserve(id.size());
  for (unsigned char c : id) {
    if (kept_in_name(c)) {
      name.push_back(static_cast<char>(c));
    } else if (!continuation(c)) {
      name.push_back('-');
    }
  }
  return name;
}

std::string bake_folder_name(std::string_view id) {
  // A folder name holds at most 255 bytes; the hash takes 17 of them.
  constexpr size_t kNameMax = 255;
  // The 17 bytes are the "." and 16 hex digits, which leaves 238 for the name. A plain id of 255
  // bytes is still used as it is; one of 256 is cut to 238 and comes out at exactly 255 with its
  // hash.
  constexpr size_t kHashedBaseMax = kNameMax - 17;
  const bool plain = !id.empty() && id.size() <= kNameMax &&
                     std::all_of(id.begin(), id.end(), [](unsigned char c) { return kept_in_name(c) || c == '-'; });
  if (plain) return std::string(id);
  std::string name = sanitize_bake_name(id);
  // Cutting at any byte is fine here, since the sanitised name holds no multi-byte characters.
  if (name.size() > kHashedBaseMax) name.resize(kHashedBaseMax);
  char hash[18];
  // The hash is taken over the original id, not the cut name, so "a.b" and "a/b" both start with
  // "a-b." but end differently. The buffer's 18th byte is for the terminating zero.
  std::snprintf(hash, sizeof hash, ".%016llx",
                static_cast<unsigned long long>(SipHasher13::hash64(
                    0, 0, std::span(reinterpret_cast<const uint8_t*>(id.data()), id.size()))));
  return name + hash;
}

// Written by hand to keep the field order, which a plain nlohmann::json object would sort by key.
// JSON has no form for infinity or NaN, so duration and fps must be finite;
// prepare_output_bake_folder checks that first.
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

nlohmann::ordered_json to_ordered_json(const PreparedOutputBake& prepared) {
  return nlohmann::ordered_json{{"directory", prepared.directory}, {"path", prepared.path}};
}

Result<PreparedOutputBake> prepare_output_bake_folder(webview::Host& app, std::string project_id,
                                                      std::string output_id, std::string sequence_id,
                                                      double duration, double fps, uint32_t width,
                                                      uint32_t height) {
  // All checks come before the disk is touched, so a refused request leaves an earlier bake
  // intact. NaN needs the isfinite test, because it would pass the comparison with zero.
  if (width == 0 || height == 0) return make_error("output bake size must be greater than zero");
  if (!std::isfinite(duration) || duration <= 0) return make_error("output bake duration must be greater than zero");
  if (!std::isfinite(fps) || fps <= 0) return make_error("output bake fps must be greater than zero");

  auto cache = output_bakes_dir(app);
  if (!cache) return make_error(cache.error());
  const fs::path folder = *cache / bake_folder_name(project_id) / bake_folder_name(output_id);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return make_error(os_error_text(error));

  const fs::path frames = folder / kFramesFolder;
  // symlink_status looks at the entry itself, so a link whose target is gone is still found and
  // removed. remove_all deletes a link without following it.
  if (fs::symlink_status(frames, error).type() != fs::file_type::not_found && !error) {
    fs::remove_all(frames, error);
    if (error) return make_error(os_error_text(error));
  }
  error.clear();
  fs::remove(folder / kOutputVideoName, error);  // an earlier video may be missing or in use

  // The ids are moved away here, so the folder names had to be made from them earlier.
  const OutputBakeManifest manifest{std::move(project_id), std::move(output_id), std::move(sequence_id),
                                    duration, fps, width, height};
  if (auto written = write_whole_file(folder / kManifestFileName, serialize_output_bake_manifest(manifest)); !written) {
    return make_error(written.error());
  }
  return PreparedOutputBake{path_display_text(folder), path_display_text(folder / kOutputVideoName)};
}

Result<std::string> append_output_bake_profile_log(webview::Host& app, std::string directory,
                                                   std::vector<nlohmann::json> entries) {
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return make_error(os_error_text(error));
  const auto log_path = *folder / kProfileLogName;
  // With no entries the log is still created and its path answered.
  auto log = open_for_writing(log_path, O_APPEND);
  if (!log) return make_error(log.error());
  for (const auto& entry : entries) {
    // A held value keeps its object keys sorted, at every level.
    std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Line breaks inside strings are escaped by dump, so this is the only one and each record
    // stays on one line.
    line.push_back('\n');
    if (auto written = write_all(log->get(), line); !written) {
      return make_error(written.error());
    }
  }
  return path_display_text(log_path);
}

// A failed open returns before the clean-up, so a file that could not be opened is left alone.
// Once it is open, its old content is already gone, and a later failure removes the file
// altogether.
Result<void> write_whole_file(const fs::path& path, std::span<const uint8_t> bytes) {
  auto file = open_for_writing(path, O_TRUNC);
  if (!file) return make_error(file.error());
  auto written = write_all(file->get(), bytes);
  // Some file systems report a failed write only at close, so its result counts too. release gives
  // up ownership first, which keeps the guard from closing the descriptor a second time.
  if (written && ::close(file->release()) != 0) written = make_error(last_os_error_text());
  if (!written) {
    // A full disk leaves a cut file, which ffmpeg would read as a broken frame.
    file->reset();
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  return written;
}

Result<void> write_whole_file(const fs::path& path, std::string_view text) {
  return write_whole_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace qiro::bake
