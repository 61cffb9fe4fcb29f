#pragma once
// Which window may call which layer command ("plugin:<plugin>|<command>").
// Only the window "main", on our own origin, holds grants; output windows and
// any other window hold none. The program's own commands are outside this.
#include <string_view>

namespace qiro::webview {

// The one text every refused layer command answers: not granted, or not
// offered by this layer.
inline constexpr const char* kPluginCommandRefused = "plugin command not allowed";

bool is_plugin_command(std::string_view command);
bool plugin_command_granted(std::string_view window_label, std::string_view command);

}  // namespace qiro::webview
