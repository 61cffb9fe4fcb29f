/*
 * Brings the window labelled "main" back to its working size and then centres it; size goes first
 * because the centred position depends on it. The first failing step ends the call.
 */
#include "lib/windows/main_window.h"

namespace qiro::windows {

Result<std::monostate> restore_main_window(webview::Host& host) {
  auto window = host.find_window("main");
  if (!window) return make_error("main application window is not available");
  if (auto r = window->set_logical_size(kMainWindowWorkingSize); !r.ok()) return make_error(r.error());
  if (auto r = window->center(); !r.ok()) return make_error(r.error());
  return std::monostate{};
}

}  // namespace qiro::windows
