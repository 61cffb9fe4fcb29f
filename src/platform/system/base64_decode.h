#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/system/result.h"

namespace qiro {

// Standard alphabet with canonical "=" padding. Errors name the fault and
// its byte offset: "invalid symbol 33 at offset 4", "invalid padding",
// "invalid length", "invalid last symbol 66 at offset 3".
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace qiro
