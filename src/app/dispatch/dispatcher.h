#pragma once
// The one command handler of the front end's IPC: matches the name, reads the
// arguments, runs the body (on this thread, or as a task on the task pool)
// and answers through the request's responder.
#include <string_view>
#include <unordered_map>

#include "app/dispatch/command_binding.h"
#include "app/dispatch/dispatch_context.h"
#include "platform/webview/host.h"

namespace qiro::dispatch {

// False when the name is not a command; the request is then left unanswered
// for the host, which answers "Command {} not found".
bool invoke_dispatcher(webview::IpcRequest&& request, DispatchContext& context);

// Every command the front end may call, by its exact name.
const std::unordered_map<std::string_view, Command>& command_table();

}  // namespace qiro::dispatch
