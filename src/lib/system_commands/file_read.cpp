#include "lib/system_commands/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/os_error.h"
#include "platform/system/paths.h"
#include "platform/system/unique_fd.h"

namespace qiro::system_commands {

Result<std::string> read_whole_file(const std::string& path) {
  if (auto usable = paths::check_path_text(path); !usable.ok()) return make_error(usable.error());
  // Without O_NONBLOCK opening a FIFO would wait for a writer on the main thread.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return make_error(last_os_error_text());
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return make_error(last_os_error_text());
  // A pipe, socket or device may never end; a folder fails its read below.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return make_error("not a regular file: " + path);
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  return contents;
}

}  // namespace qiro::system_commands
