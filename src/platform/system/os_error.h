#pragma once
// The system's own text for a failed operation: its message for the error
// code, then " (os error {code})", e.g. "No such file or directory (os error 2)".
#include <string>
#include <system_error>

namespace qiro {

std::string os_error_text(int errno_value);
// System and generic codes read as errno values; other categories keep their
// own message.
std::string os_error_text(const std::error_code& code);
// The text of the current errno.
std::string last_os_error_text();

}  // namespace qiro
