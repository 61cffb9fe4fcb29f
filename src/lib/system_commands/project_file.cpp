/*
 * Saves and loads project text on top of the shared file helpers, passing their error texts on.
 * Saving checks the path, makes the parent folders and then replaces the file; loading reads all
 * the bytes and then checks their encoding.
 */
#include "lib/system_commands/project_file.h"

#include <filesystem>
#include <system_error>

#include "lib/system_commands/atomic_file_write.h"
#include "lib/system_commands/file_read.h"
#include "platform/system/os_error.h"
#include "platform/system/paths.h"
#include "platform/system/utf8.h"

namespace qiro::system_commands {

Result<std::monostate> save_project_file(const std::string& path, const std::string& contents) {
  if (auto usable = paths::check_path_text(path); !usable.ok()) return make_error(usable.error());
  const std::filesystem::path target(path);
  // A bare file name has no parent part, so there is no folder to create.
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return make_error(os_error_text(ec));
  }
  if (auto replaced = replace_file_atomically(target, contents); !replaced.ok()) {
    return make_error(replaced.error());
  }
  return std::monostate{};
}

Result<std::string> load_project_file(const std::string& path) {
  auto contents = read_whole_file(path);
  if (!contents.ok()) return make_error(contents.error());
  // Checked after the whole read, so one bad byte anywhere refuses the file instead of returning
  // part of it.
  if (!is_valid_utf8(*contents)) return make_error("stream did not contain valid UTF-8");
  return std::move(*contents);
}

}  // namespace qiro::system_commands
