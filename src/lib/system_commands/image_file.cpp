/*
 * Reads through read_whole_file, so its path check and error texts apply here too, then copies the
 * characters into a byte vector.
 */
#include "lib/system_commands/image_file.h"

#include "lib/system_commands/file_read.h"

namespace qiro::system_commands {

Result<std::vector<uint8_t>> read_image_file(const std::string& path) {
  auto contents = read_whole_file(path);
  if (!contents.ok()) return make_error(contents.error());
  return std::vector<uint8_t>(contents->begin(), contents->end());
}

}  // namespace qiro::system_commands
