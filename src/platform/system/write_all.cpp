/*
 * Repeats write(2) on the remainder until the whole span is taken; the text overload shares that
 * loop.
 */
#include "platform/system/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/system/os_error.h"

namespace qiro {

Result<void> write_all(int fd, std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      // The interrupted call wrote nothing, so the same remainder is offered again.
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    written += static_cast<size_t>(count);
  }
  return {};
}

Result<void> write_all(int fd, std::string_view text) {
  return write_all(fd, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace qiro
