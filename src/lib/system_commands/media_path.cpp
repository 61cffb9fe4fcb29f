/*
 * Turns every failure into false, so the Result never carries an error; an unusable path text is
 * turned away before the file system is asked.
 */
#include "lib/system_commands/media_path.h"

#include <filesystem>
#include <system_error>

#include "platform/system/paths.h"

namespace qiro::system_commands {

Result<bool> media_path_exists(const std::string& path) {
  if (!paths::check_path_text(path).ok()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(status);
}

}  // namespace qiro::system_commands
