/*
 * Owns the host and the parts a dispatch context is built from, and passes each request with that
 * context to the dispatcher.
 */
#pragma once
// A FakeHost whose page requests reach the real dispatcher.
#include "bake/output_bake_processes.h"
#include "app/dispatch/dispatcher.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/task_pool.h"
#include "platform/webview/fake_host.h"

namespace qiro::windows::testing {

struct DispatchedHost {
  DispatchedHost() {
    // Captures this, so the object must stay where it was built.
    host.set_command_handler(
        [this](webview::IpcRequest&& request) { return dispatch::invoke_dispatcher(std::move(request), context); });
  }
  webview::FakeHost host;
  NativeEngineState state = make_native_engine_state();
  OutputBakeProcesses processes;
  TaskPool tasks{2};
  BlockingRunner blocking;
  // Stays last: it is built from the members above.
  dispatch::DispatchContext context{host, state, processes, tasks, blocking};
};

}  // namespace qiro::windows::testing
