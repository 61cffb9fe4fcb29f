#pragma once
// Where a page's request goes once its origin and view were accepted: layer
// commands to the layer, everything else to the program's command handler.
#include "platform/webview/dialogs.h"
#include "platform/webview/host.h"
#include "platform/webview/plugin_commands.h"

namespace qiro::webview {

// "Command {} not found" with the name as sent.
std::string command_not_found_text(const std::string& command);

void route_ipc_request(Host& host, DialogService& dialogs, const PluginGrants& grants, const CommandHandler& handler,
                       IpcRequest&& request);

}  // namespace qiro::webview
