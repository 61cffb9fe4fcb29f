#pragma once
// Project files, written and read as text exactly as the page hands them over.
#include <string>
#include <variant>

#include "platform/system/result.h"

namespace qiro::system_commands {

// Creates missing folders, then replaces the file in one step: a failed save
// leaves the previous file as it was. Failures answer the system's error text.
Result<std::monostate> save_project_file(const std::string& path, const std::string& contents);

// The whole file, byte-order mark included; refuses bytes that are not UTF-8.
Result<std::string> load_project_file(const std::string& path);

}  // namespace qiro::system_commands
