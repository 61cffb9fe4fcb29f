#pragma once
// The one window that exists from the start. Output windows are made later,
// by command.
#include "platform/webview/host.h"

namespace qiro::config {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr uint32_t kMainWindowBackgroundRgba = 0x12151bff;  // the page's own background

// Opens at its minimum size, centred, without a system frame: the page draws
// its own title bar and window buttons.
webview::WindowOptions main_window_options();

}  // namespace qiro::config
