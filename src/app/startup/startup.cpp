/*
 * Takes the program from removing a leftover log to its exit. run_startup creates the managed
 * state, has the context built on a thread with a larger stack, makes the application from it,
 * installs the command handler and window listener, builds the windows, runs the setup hook and
 * enters the event loop. The handlers refer to locals of run_startup, so they work only while that
 * function is on the stack. A step that start-up cannot do without goes to fatal when it fails,
 * which ends the process at once.
 */
#include "app/startup/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "config/identity.h"
#include "bake/output_bake_processes.h"
#include "app/dispatch/dispatcher.h"
#include "windows/output_window_closing.h"
#include "windows/output_window_retirement.h"
#include "native_engine/engine_commands.h"
#include "native_engine/native_bake_commands.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/os_error.h"
#include "platform/system/paths.h"
#include "platform/system/task_pool.h"

namespace qiro::shell {

namespace {

void* context_thread_main(void* work) {
  // Linux allows 15 bytes for a thread name; this one takes 13.
  pthread_setname_np(pthread_self(), "build-context");
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

// The managed state and the threads of the task commands; they live until
// the process ends.
struct ManagedState {
  // Members are destroyed in reverse order, so the two runners go before the engine state and the
  // bake processes that commands use beside them.
  std::unique_ptr<OutputBakeProcesses> processes;
  std::unique_ptr<NativeEngineState> engine_state;
  std::unique_ptr<TaskPool> tasks;
  std::unique_ptr<BlockingRunner> blocking;
};

// Dereferences all four members of the managed state, so it may run only once they are set. Copies
// of the returned handler share one context through the shared_ptr.
webview::CommandHandler make_dispatcher(webview::Host& host, ManagedState& managed) {
  auto context = std::make_shared<dispatch::DispatchContext>(dispatch::DispatchContext{
      host, *managed.engine_state, *managed.processes, *managed.tasks, *managed.blocking});
  return [context](webview::IpcRequest&& request) { return dispatch::invoke_dispatcher(std::move(request), *context); };
}

GeneratedContext build_context_on_its_thread(const StartupParts& parts) {
  std::optional<GeneratedContext> context;
  // The new thread writes the context and this one reads it only after the join, so no lock is
  // needed. A failed build does not come back here: fatal ends the whole process from the context
  // thread.
  auto started = run_on_context_thread([&] {
    auto built = parts.build_context();
    if (!built) fatal("the generated application context failed during its creation: " + built.error());
    context = std::move(*built);
  });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error());
  return std::move(*context);
}

}  // namespace

void fatal(std::string_view report) {
  const std::string line = std::string(report) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // _Exit does not flush the standard streams, so both are flushed by hand.
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(kFatalExitStatus);
}

Result<void> run_on_context_thread(std::function<void()> work) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return make_error(os_error_text(error));
  std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> attributes_guard(&attributes, pthread_attr_destroy);
  if (int error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes); error != 0) {
    return make_error(os_error_text(error));
  }
  pthread_t thread;
  // The thread receives the address of the parameter, which stays valid because this function
  // joins before it returns. The pthread calls return their error number instead of setting errno.
  if (int error = pthread_create(&thread, &attributes, context_thread_main, &work); error != 0) {
    return make_error(os_error_text(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

std::filesystem::path preview_diagnostics_log_path() {
  const char* local_app_data = std::getenv("LOCALAPPDATA");
  const std::filesystem::path base = local_app_data ? std::filesystem::path(local_app_data) : paths::temp_dir();
  return base / config::kIdentifier / "preview_diagnostics.log";
}

void remove_preview_diagnostics_log() {
  std::error_code ignored;
  std::filesystem::remove(preview_diagnostics_log_path(), ignored);
}

void run_startup(const StartupParts& parts) {
  remove_preview_diagnostics_log();

  ApplicationBuilder builder;
  // Declared before the managed state so that task threads, which use the
  // host, are joined before it goes.
  std::unique_ptr<Application> application;
  // The dialog plugin is part of the webview layer and needs no registration.
  ManagedState managed;
  managed.processes = std::make_unique<OutputBakeProcesses>();
  managed.engine_state = std::make_unique<NativeEngineState>(make_native_engine_state());
  // Output windows go only once the engine has let go of their drawables.
  builder.setup = [&managed](webview::Host&) {
    // The hook captures its own copy of the state object and does not reach through managed.
    windows::output_window_retirement().set_renderer_release_hook(
        [state = *managed.engine_state](const std::string& label) { release_window_renderer(state, label); });
    return Result<void>{};
  };
  managed.tasks = std::make_unique<TaskPool>();
  managed.blocking = std::make_unique<BlockingRunner>();
  builder.command_handler = [&managed](webview::Host& host) { return make_dispatcher(host, managed); };
  builder.window_event_listener = [&managed](webview::Host& host) -> webview::WindowEventListener {
    return [&host, &managed](const webview::WindowEvent& event, webview::CloseRequestApi* close) {
      // The editor's page bakes; a new one finds none of the old one's running.
      if (event.kind == webview::WindowEventKind::PageRestarted && event.label == "main") {
        // Bakes of the old page are ended before on_app_exit sees the same event.
        end_every_bake(host, *managed.engine_state, *managed.processes);
      }
      windows::on_app_exit(host, event, close);
    };
  };

  GeneratedContext context = build_context_on_its_thread(parts);

  // Copied first, because the context is moved into the factory on the next line and the windows
  // are still needed below.
  auto windows = context.windows;
  auto made = parts.make_application(std::move(context), parts.launch);
  if (!made) fatal("error while running application: " + made.error());
  application = std::move(*made);
  webview::Host& host = application->host();
  // Both handlers are installed before the first window is built, so no page can load ahead of
  // them.
  host.set_command_handler(builder.command_handler(host));
  host.set_window_event_listener(builder.window_event_listener(host));
  // The configured windows, then the setup hook, just before the loop runs.
  for (const auto& window : windows) {
    if (auto built = host.build_window(window); !built) fatal("failed to setup app: " + built.error());
  }
  if (auto setup = builder.setup(host); !setup) fatal("failed to setup app: " + setup.error());
  // Were end_process to return, the locals would be destroyed here, the managed state before the
  // application.
  parts.end_process(application->run());
}

}  // namespace qiro::shell
