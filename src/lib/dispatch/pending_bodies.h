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
// Stands for a record or a list of records while the body is missing.
using RecordAnswer = std::monostate;

Error not_available(std::string_view command);

Result<std::string> encode_output_bake(Host& app, std::string directory, double fps, OutputBakeProcesses& processes);
Result<RecordAnswer> prepare_output_bake(Host& app, std::string project_id, std::string output_id,
                                         std::string sequence_id, double duration, double fps, uint32_t width,
                                         uint32_t height);
Result<Nothing> init_native_renderer(Host& app, std::string window_label, NativeEngineState& state);
Result<Nothing> close_native_renderer(std::string window_label, NativeEngineState& state);
Result<Nothing> update_native_timeline(NativeEngineState& state, NativeTimelineState timeline_state);
Result<Nothing> shutdown_native_engine(NativeEngineState& state);
Result<NativeDiagnosticsSnapshot> get_native_diagnostics(NativeEngineState& state);
Result<std::string> write_output_bake_frame(Host& app, std::string directory, uint32_t frame_index,
                                            std::string png_data_url);
Result<std::string> start_native_output_bake(Host& app, NativeOutputBakeStartRequest request, NativeEngineState& state,
                                             OutputBakeProcesses& processes);
Result<std::string> start_output_bake_encoder(Host& app, std::string directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              OutputBakeProcesses& processes);
Result<std::string> finish_native_output_bake(Host& app, std::string directory, OutputBakeProcesses& processes);
Result<bool> cancel_native_output_bake(Host& app, std::string directory, OutputBakeProcesses& processes);
Result<std::string> finish_output_bake_encoder(Host& app, std::string directory, OutputBakeProcesses& processes);
Result<Nothing> write_output_bake_raw_frame(Host& app, OutputBakeProcesses& processes, RawCommandRequest request);
Result<bool> cancel_output_bake_encoding(Host& app, std::string directory, OutputBakeProcesses& processes);
Result<std::string> append_output_bake_profile_log(Host& app, std::string directory,
                                                   std::vector<nlohmann::json> entries);
Result<Nothing> set_decoder_cache_budget_bytes(NativeEngineState& state, uint64_t budget_bytes);
Result<Nothing> render_native_output_bake_frame(Host& app, std::string directory, std::string output_id,
                                                uint32_t width, uint32_t height, int64_t frame_index,
                                                double target_time, NativeEngineState& state,
                                                OutputBakeProcesses& processes);

}  // namespace qiro::dispatch::pending
