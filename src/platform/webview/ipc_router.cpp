/*
 * Sends names starting with "plugin:" to the layer's own commands and the rest to the program's
 * handler, answering "not found" when that declines.
 */
#include "platform/webview/ipc_router.h"

#include "platform/webview/plugin_commands.h"

namespace qiro::webview {

std::string command_not_found_text(const std::string& command) { return "Command " + command + " not found"; }

void route_ipc_request(Host& host, DialogService& dialogs, const PluginGrants& grants, const CommandHandler& handler,
                       IpcRequest&& request) {
  if (is_plugin_command(request.command)) return handle_plugin_command(host, dialogs, grants, std::move(request));
  // The handler takes the request; keep what answering "not found" needs.
  const Responder responder = request.responder;
  const std::string command = request.command;
  // An empty handler is tested first because calling an empty std::function throws.
  if (!handler || !handler(std::move(request))) responder.reject(command_not_found_text(command));
}

}  // namespace qiro::webview
