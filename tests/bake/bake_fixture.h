#pragma once
// A dispatcher on a FakeHost whose local-data folder is a fresh temporary
// folder, with helpers that call the bake commands as the page does.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bake/output_bake_processes.h"
#include "app/dispatch/dispatch_context.h"
#include "app/dispatch/dispatcher.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/task_pool.h"
#include "platform/webview/fake_host.h"
#include "tests/support/temp_folder.h"

namespace qiro::bake::testing {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// What the page sends in the folder header: every byte outside the visible
// ASCII range, and "%", as %XX.
inline std::string percent_encode(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return encoded;
}

// One RGBA frame of a single grey level.
inline std::vector<uint8_t> grey_frame(uint32_t width, uint32_t height, uint8_t level) {
  std::vector<uint8_t> frame(size_t{width} * height * 4, level);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  return frame;
}

class BakeTest : public ::testing::Test {
 protected:
  // `home_name` names the user's home folder, under which the cache lies.
  explicit BakeTest(const std::string& home_name = "user") {
    local_data = temp.path() / home_name / ".local" / "share" / "com.qiro.app";
    host.set_app_local_data_dir(local_data);
    host.set_command_handler(
        [this](webview::IpcRequest&& request) { return dispatch::invoke_dispatcher(std::move(request), context); });
  }

  fs::path cache() const { return local_data / "output-bakes"; }

  std::shared_ptr<webview::CapturedAnswer> call(const std::string& command, nlohmann::json args) {
    auto answer = host.invoke(command, std::move(args));
    EXPECT_TRUE(answer->wait(std::chrono::seconds(60))) << command << " got no answer";
    return answer;
  }

  // The answer's JSON value; fails the test on an error.
  nlohmann::json ok(const std::shared_ptr<webview::CapturedAnswer>& answer) {
    EXPECT_TRUE(answer->ok()) << answer->error();
    return answer->ok() ? nlohmann::json::parse(answer->body()) : nlohmann::json();
  }

  // Prepares a bake of 64 x 36 at 30 fps and answers its folder.
  std::string prepare(const std::string& project = "project", const std::string& output = "output") {
    return ok(call("prepare_output_bake", {{"projectId", project}, {"outputId", output}, {"sequenceId", "seq"},
                                           {"duration", 1.0}, {"fps", 30.0}, {"width", 64}, {"height", 36}}))
        .at("directory");
  }

  std::shared_ptr<webview::CapturedAnswer> start(const std::string& directory, uint32_t width = 64,
                                                 uint32_t height = 36, double fps = 30,
                                                 const std::string& output_id = "output") {
    return call("start_output_bake_encoder", {{"directory", directory}, {"outputId", output_id}, {"width", width},
                                              {"height", height}, {"fps", fps}});
  }

  std::shared_ptr<webview::CapturedAnswer> write_frame(const std::string& header_value, std::vector<uint8_t> frame) {
    auto answer = host.invoke_bytes("write_output_bake_raw_frame", std::move(frame), "main",
                                    {{"x-output-bake-directory", header_value}});
    EXPECT_TRUE(answer->wait(std::chrono::seconds(60)));
    return answer;
  }

  std::shared_ptr<webview::CapturedAnswer> finish(const std::string& directory) {
    return call("finish_output_bake_encoder", {{"directory", directory}});
  }

  std::shared_ptr<webview::CapturedAnswer> cancel(const std::string& directory) {
    return call("cancel_output_bake_encoding", {{"directory", directory}});
  }

  TempFolder temp;
  fs::path local_data;
  webview::FakeHost host;
  NativeEngineState state = make_native_engine_state();
  OutputBakeProcesses processes;
  BlockingRunner blocking;
  TaskPool tasks{1};
  dispatch::DispatchContext context{host, state, processes, tasks, blocking};
};

}  // namespace qiro::bake::testing
