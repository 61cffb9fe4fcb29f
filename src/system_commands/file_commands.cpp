/*
 * Reads and writes whole files on behalf of the page. Both loaders share one reading routine that
 * takes the bytes unchanged; project text must then pass a UTF-8 check, while image bytes are
 * handed on as they are. Saving makes the parent folders first, because the atomic replacement
 * puts its temporary file beside the target. Opening a project also admits its media, which
 * happens after the text has been read and accepted.
 */
#include "system_commands/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "media_tools/project_media.h"
#include "system_commands/atomic_file_write.h"
#include "platform/system/os_error.h"
#include "platform/system/paths.h"
#include "platform/system/unique_fd.h"
#include "platform/system/utf8.h"

namespace qiro::system_commands {
namespace {

// A whole file, with the system's own error text on failure.
Result<std::string> read_whole_file(const std::string& path) {
  if (auto usable = paths::check_path_text(path); !usable.ok()) return make_error(usable.error());
  // Without O_NONBLOCK opening a FIFO would wait for a writer on the main thread.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return make_error(last_os_error_text());
  struct stat info{};
  // Asks the open descriptor, not the path, so the type checked belongs to the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return make_error(last_os_error_text());
  // A pipe, socket or device may never end; a folder fails its read below.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return make_error("not a regular file: " + path);
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any byte arrived; what was gathered so far stays
      // valid and the read is repeated.
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    // Zero means end of file, so an empty file gives an empty string and no error.
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  return contents;
}

}  // namespace

Result<std::monostate> save_project_file(const std::string& path, const std::string& contents) {
  if (auto usable = paths::check_path_text(path); !usable.ok()) return make_error(usable.error());
  const std::filesystem::path target(path);
  // A bare name such as "show.json" has no parent path; it lands in the working directory and
  // there is no folder to make.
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
  if (!is_valid_utf8(*contents)) return make_error("stream did not contain valid UTF-8");
  return std::move(*contents);
}

Result<std::string> load_project_file_opening_media(webview::Host& app, const std::string& path) {
  auto text = load_project_file(path);
  if (!text.ok()) return text;
  // A moved or missing file stays out; the editor marks it missing.
  for (const auto& media : project_media_paths(*text)) (void)app.allow_asset_file(media);
  return text;
}

Result<std::vector<uint8_t>> read_image_file(const std::string& path) {
  auto contents = read_whole_file(path);
  if (!contents.ok()) return make_error(contents.error());
  return std::vector<uint8_t>(contents->begin(), contents->end());
}

Result<bool> media_path_exists(const std::string& path) {
  // An unusable path counts as absent, so the caller gets false here and not an error.
  if (!paths::check_path_text(path).ok()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(status);
}

}  // namespace qiro::system_commands
