#pragma once
#include <cstdint>

#include "platform/system/result.h"

namespace qiro::system_commands {

// Total physical memory in bytes; 0 when the system cannot tell. Never fails.
Result<uint64_t> get_system_ram_bytes();

}  // namespace qiro::system_commands
