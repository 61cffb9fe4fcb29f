/*
 * Gives a bench a folder of its own on disk and a host it can send commands to. A command invoked
 * on the host goes through the handler set in the rig's constructor to invoke_dispatcher, together
 * with the context made from the rig's other members. A rig whose local data lies in the folder
 * must be declared after it, so that the folder is removed last.
 */
#pragma once
// What the bake benches share: a scratch folder gone at the end, and a fake
// host whose commands reach the real dispatcher.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bake/output_bake_processes.h"
#include "app/dispatch/dispatch_context.h"
#include "app/dispatch/dispatcher.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/task_pool.h"
#include "platform/webview/fake_host.h"

namespace bake_bench {

class ScratchFolder {
 public:
  ScratchFolder(const std::filesystem::path& parent, const std::string& name) {
    // mkdtemp overwrites the six X characters in place, so path_ takes the string only after the
    // call.
    std::string pattern = (parent / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("making the scratch folder");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct DispatchRig {
  explicit DispatchRig(const std::filesystem::path& local_data) {
    host.set_app_local_data_dir(local_data);
    host.set_command_handler(
        [this](qiro::webview::IpcRequest&& request) { return qiro::dispatch::invoke_dispatcher(std::move(request), context); });
  }
  // The handler keeps this rig's address, so the rig must stay where it was built.
  DispatchRig(const DispatchRig&) = delete;
  DispatchRig& operator=(const DispatchRig&) = delete;

  qiro::webview::FakeHost host;
  qiro::NativeEngineState state = qiro::make_native_engine_state();
  qiro::OutputBakeProcesses processes;
  qiro::BlockingRunner blocking;
  qiro::TaskPool tasks{1};
  // Made from the members above, so it must stay declared after them.
  qiro::dispatch::DispatchContext context{host, state, processes, tasks, blocking};
};

}  // namespace bake_bench
