#include "lib/system_commands/media_path.h"

#include <filesystem>
#include <system_error>

namespace qiro::system_commands {

Result<bool> media_path_exists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(status);
}

}  // namespace qiro::system_commands
