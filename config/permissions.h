#pragma once
// The framework (plugin) commands a window may call. Only the main window has
// grants, and only for our locally served page: the caller checks the origin.
// The program's own commands stand outside this table.
#include <span>
#include <string_view>

namespace qiro::config {

// full_command is "plugin:" + plugin + "|" + command, e.g. "plugin:window|minimize".
bool is_plugin_command_granted(std::string_view window_label, std::string_view full_command);

// Every granted full command of the main window, in ascending order.
std::span<const std::string_view> main_window_plugin_grants();

}  // namespace qiro::config
