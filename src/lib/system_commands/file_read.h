#pragma once
// Reading a whole file with the system's own error text on failure.
#include <string>

#include "platform/system/result.h"

namespace qiro::system_commands {

Result<std::string> read_whole_file(const std::string& path);

}  // namespace qiro::system_commands
