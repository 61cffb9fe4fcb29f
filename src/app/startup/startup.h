#pragma once
// Start-up, step by step: remove the old preview log, create the managed
// state (bake processes first, engine state second), install the dispatcher
// and the window-event listener, build the generated context on its own
// thread, then build the application and run its event loop.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/startup/application.h"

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

// A failure start-up cannot go on from: one report on standard error, then the
// process ends with status 101 without any clean-up.
inline constexpr int kFatalExitStatus = 101;
[[noreturn]] void fatal(std::string_view report);

// Runs one piece of work on a thread of its own with an 8 MiB stack and waits
// for it: building the generated application context needs more stack than
// the platform's default for new threads. Fails with the system's error text
// when the thread cannot be created.
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
Result<void> run_on_context_thread(std::function<void()> work);

// The preview diagnostics log of an earlier run. Nothing writes it any more;
// start-up only removes a file that is left over. $LOCALAPPDATA (used as it
// is) when set, else the temporary folder, then
// "com.qiro.app/preview_diagnostics.log".
std::filesystem::path preview_diagnostics_log_path();

// Deletes that file; a missing file or folder, or a refusal, is ignored
// silently. Creates nothing.
void remove_preview_diagnostics_log();

}  // namespace qiro::shell
