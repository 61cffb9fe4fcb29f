#pragma once
// Brings the main window to its working size once the editor has started.
#include <variant>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::windows {

inline constexpr webview::LogicalSize kMainWindowWorkingSize{1280, 800};

// Sets 1280 x 800 logical pixels, no more than the work area of the window's
// monitor, and centres the window there; a failed resize skips the centring.
Result<std::monostate> restore_main_window(webview::Host& host);

}  // namespace qiro::windows
