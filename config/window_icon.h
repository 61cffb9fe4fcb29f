#pragma once
// The program's icon as the default icon of its windows: 32 x 32 pixels,
// 4 bytes each (red, green, blue, straight alpha), rows top to bottom.
#include <cstdint>
#include <span>

namespace qiro::config {

inline constexpr int kWindowIconSize = 32;

std::span<const uint8_t, 4096> default_window_icon_rgba();

}  // namespace qiro::config
