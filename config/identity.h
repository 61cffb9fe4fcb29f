#pragma once
// Who the program is: its name and version, the identifier that also names
// its folder under the local application-data folder, the maker's web
// address and the program's icon.
#include <cstdint>
#include <span>
#include <string_view>

namespace qiro::config {

inline constexpr const char* kProductName = "QIRO";
inline constexpr const char* kVersion = "1.2.0";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 2;
inline constexpr int kVersionPatch = 0;
inline constexpr const char* kIdentifier = "com.qiro.app";
inline constexpr const char* kPackageName = "app";
inline constexpr const char* kAuthors = "you";

// The only address the program opens in the browser.
inline constexpr std::string_view kAllowedExternalUrl = "https://qiro.example/";

// The default icon of the program's windows: 32 x 32 pixels, 4 bytes each
// (red, green, blue, straight alpha), rows top to bottom.
inline constexpr int kWindowIconSize = 32;

std::span<const uint8_t, 4096> default_window_icon_rgba();

}  // namespace qiro::config
