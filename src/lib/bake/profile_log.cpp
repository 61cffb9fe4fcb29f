/*
 * Appends timing records to the log in a bake folder, after the folder has been resolved inside
 * the cache. Records are written one by one in the order given, and the first failed write ends
 * the call.
 */
#include "lib/bake/profile_log.h"

#include <system_error>

#include "lib/bake/bake_file_io.h"
#include "lib/bake/bake_files.h"
#include "lib/bake/output_bake_paths.h"

namespace qiro::bake {

Result<std::string> append_output_bake_profile_log(webview::Host& app, std::string directory,
                                                   std::vector<nlohmann::json> entries) {
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return make_error(io_error_text(error));
  const auto log_path = *folder / kProfileLogName;
  // Opening creates the file, so an empty list of entries still leaves a log behind.
  auto log = AppendFile::open(log_path);
  if (!log) return make_error(log.error());
  for (const auto& entry : entries) {
    // A held value keeps its object keys sorted, at every level.
    std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // dump() escapes line breaks inside strings, so this one alone ends the record.
    line.push_back('\n');
    if (auto written = log->append(line); !written) return make_error(written.error());
  }
  return path_display_text(log_path);
}

}  // namespace qiro::bake
