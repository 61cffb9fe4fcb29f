#include "platform/system/os_error.h"

#include <cerrno>
#include <cstring>

namespace qiro {

namespace {

std::string with_code(std::string message, int code) {
  return std::move(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::string os_error_text(int errno_value) {
  char buffer[256];
  // The GNU strerror_r may answer a static text instead of filling buffer.
  const char* message = strerror_r(errno_value, buffer, sizeof buffer);
  return with_code(message, errno_value);
}

std::string os_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return os_error_text(code.value());
  }
  return with_code(code.message(), code.value());
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace qiro
