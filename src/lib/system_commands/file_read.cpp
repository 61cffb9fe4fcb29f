#include "lib/system_commands/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/os_error.h"
#include "platform/system/unique_fd.h"

namespace qiro::system_commands {

Result<std::string> read_whole_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return make_error(last_os_error_text());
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
