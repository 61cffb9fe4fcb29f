#pragma once
// A dispatcher wired to a FakeHost, as start-up wires it to the real host.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bake/output_bake_processes.h"
#include "app/dispatch/dispatch_context.h"
#include "app/dispatch/dispatcher.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/task_pool.h"
#include "platform/webview/fake_host.h"

namespace qiro::dispatch::testing {

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    host.set_command_handler(
        [this](webview::IpcRequest&& request) { return invoke_dispatcher(std::move(request), context); });
  }

  // Calls the command with arguments written as JSON text, so numbers keep
  // the form they are written in, and waits for its answer.
  std::shared_ptr<webview::CapturedAnswer> call(const std::string& command, const std::string& args_json) {
    auto answer = host.invoke(command, nlohmann::json::parse(args_json));
    EXPECT_TRUE(answer->wait()) << command << " got no answer";
    return answer;
  }

  webview::FakeHost host;
  NativeEngineState state = make_native_engine_state();
  OutputBakeProcesses processes;
  BlockingRunner blocking;
  TaskPool tasks{2};
  DispatchContext context{host, state, processes, tasks, blocking};
};

}  // namespace qiro::dispatch::testing
