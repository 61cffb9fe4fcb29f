#pragma once
// The bytes of an image file, read whole; neither name nor content is checked.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/result.h"

namespace qiro::system_commands {

Result<std::vector<uint8_t>> read_image_file(const std::string& path);

}  // namespace qiro::system_commands
