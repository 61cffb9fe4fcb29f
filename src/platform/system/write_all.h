#pragma once
// Writes every byte to a descriptor, going on after short writes and
// interrupted calls. A failure answers the system's error text.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/system/result.h"

namespace qiro {

Result<void> write_all(int fd, std::span<const uint8_t> bytes);
Result<void> write_all(int fd, std::string_view text);

}  // namespace qiro
