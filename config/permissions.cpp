#include "config/permissions.h"

#include <algorithm>
#include <array>

#include "config/main_window.h"

namespace qiro::config {

namespace {

// The commands the webview layer answers: the dialogs, the events, the
// window's buttons that the page's own title bar needs (destroy ends the
// window once the page has decided a close request) and the queries on the
// window and the monitors. A command the layer does not offer is not granted:
// every call of it would be refused. Sorted, for the binary search below.
constexpr std::array<std::string_view, 20> kMainWindowGrants = {
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:window|available_monitors",
    "plugin:window|close",
    "plugin:window|current_monitor",
    "plugin:window|destroy",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_fullscreen",
    "plugin:window|is_visible",
    "plugin:window|minimize",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

static_assert(std::is_sorted(kMainWindowGrants.begin(), kMainWindowGrants.end()));

}  // namespace

bool is_plugin_command_granted(std::string_view window_label, std::string_view full_command) {
  if (window_label != kMainWindowLabel) return false;
  return std::binary_search(kMainWindowGrants.begin(), kMainWindowGrants.end(), full_command);
}

std::span<const std::string_view> main_window_plugin_grants() { return kMainWindowGrants; }

}  // namespace qiro::config
