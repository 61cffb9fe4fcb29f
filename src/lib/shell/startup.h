#pragma once
// Start-up, step by step: remove the old preview log, create the managed
// state (bake processes first, engine state second), install the dispatcher
// and the window-event listener, build the generated context on its own
// thread, then build the application and run its event loop.
#include <functional>

#include "lib/shell/application.h"

namespace qiro::shell {

struct StartupParts {
  LaunchOptions launch;
  ApplicationFactory make_application;
  // Runs on the context thread.
  std::function<Result<GeneratedContext>()> build_context;
  // Ends the process with the event loop's exit status, leaving the managed
  // state as it is.
  std::function<void(int status)> end_process;
};

// Fatal failures report on standard error and end the process with status 101.
void run_startup(const StartupParts& parts);

}  // namespace qiro::shell
