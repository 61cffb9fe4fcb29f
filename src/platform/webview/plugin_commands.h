#pragma once
// The layer's own commands ("plugin:<plugin>|<command>") a page may call:
// window buttons and queries on the calling window, the file and message
// dialogs, and event listen/unlisten/emit. Grants are checked first; the
// program's configuration holds them and hands them in.
#include <functional>
#include <string_view>

#include "platform/webview/dialogs.h"
#include "platform/webview/host.h"

namespace qiro::webview {

// Whether a window may call a full command ("plugin:window|minimize").
using PluginGrants = std::function<bool(std::string_view window_label, std::string_view full_command)>;

// The one answer to a plugin command that is not granted or not offered.
inline constexpr const char* kPluginCommandRefused = "plugin command not allowed";

// Names "plugin:..." belong to this layer; all others to the program.
bool is_plugin_command(std::string_view command);

// Answers the request (possibly later, for dialogs); without grants, refuses it.
void handle_plugin_command(Host& host, DialogService& dialogs, const PluginGrants& grants, IpcRequest&& request);

// {"name", "position": {x, y}, "size": {width, height}, "scaleFactor"}, physical pixels.
nlohmann::json monitor_to_json(const Monitor& monitor);

}  // namespace qiro::webview
