#pragma once
// The layer's own commands ("plugin:<plugin>|<command>") a page may call:
// window buttons and queries on the calling window, the file and message
// dialogs, and event listen/unlisten/emit. Grants are checked first, against
// the one table in config/permissions.h.
#include <string_view>

#include "platform/webview/dialogs.h"
#include "platform/webview/host.h"

namespace qiro::webview {

// Names "plugin:..." belong to this layer; all others to the program.
bool is_plugin_command(std::string_view command);

// Answers the request (possibly later, for dialogs).
void handle_plugin_command(Host& host, DialogService& dialogs, IpcRequest&& request);

// {"name", "position": {x, y}, "size": {width, height}, "scaleFactor"}, physical pixels.
nlohmann::json monitor_to_json(const Monitor& monitor);

}  // namespace qiro::webview
