#pragma once
// What the dispatcher hands to commands besides their payload: the
// application host, the two managed state objects and the threads that run
// task commands and their long jobs. All of it outlives every request.
#include "bake/output_bake_processes.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/task_pool.h"
#include "platform/webview/host.h"

namespace qiro::dispatch {

struct DispatchContext {
  webview::Host& host;
  NativeEngineState& state;
  OutputBakeProcesses& processes;
  TaskPool& tasks;
  BlockingRunner& blocking;
};

}  // namespace qiro::dispatch
