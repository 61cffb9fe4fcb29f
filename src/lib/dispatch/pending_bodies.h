#pragma once
// Commands whose bodies are not part of this build yet. Each reads its
// arguments like the real body will (the parameter types decide that) and
// answers "{command} is not available in this build". A real body replaces
// its line here and its line in command_table.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dispatch/dispatch_context.h"
#include "lib/dispatch/raw_command_request.h"
#include "platform/system/result.h"

namespace qiro::dispatch::pending {

using webview::Host;
using Nothing = std::monostate;

Error not_available(std::string_view command);

Result<std::string> start_native_output_bake(Host& app, NativeOutputBakeStartRequest request, NativeEngineState& state,
                                             OutputBakeProcesses& processes);
Result<Nothing> render_native_output_bake_frame(Host& app, std::string directory, std::string output_id,
                                                uint32_t width, uint32_t height, int64_t frame_index,
                                                double target_time, NativeEngineState& state,
                                                OutputBakeProcesses& processes);

}  // namespace qiro::dispatch::pending
