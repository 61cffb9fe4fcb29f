/*
 * Finds a command by its exact name and runs its handler, either directly on the calling thread or
 * later as a submitted task. False means the name is unknown and the request was left unmoved.
 */
#include "lib/dispatch/dispatcher.h"

#include <utility>

#include "lib/dispatch/command_table.h"

namespace qiro::dispatch {

bool invoke_dispatcher(webview::IpcRequest&& request, DispatchContext& context) {
  const auto& table = command_table();
  auto found = table.find(request.command);
  if (found == table.end()) return false;
  // Taken from the table's key, because request is moved away before the handler uses the name.
  const std::string_view name = found->first;
  const Command& command = found->second;
  if (command.runs == Runs::MainThread) {
    command.handle(name, command.keys, std::move(request), context);
    return true;
  }
  // The whole request moves into the task; its arguments are read there.
  context.tasks.submit([name, &command, &context, request = std::move(request)]() mutable {
    command.handle(name, command.keys, std::move(request), context);
  });
  return true;
}

}  // namespace qiro::dispatch
