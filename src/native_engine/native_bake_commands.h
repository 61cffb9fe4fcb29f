#pragma once
// The native bake road: the engine renders every exact frame of one output
// in the bake's own scene and the bytes go straight into the folder's
// streaming encoder. The commands run on the main thread and wait for the
// engine lock; the render loop skips its passes and timeline updates park
// while they hold it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "bake/output_bake_processes.h"
#include "native_engine/native_engine_state.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"
#include "records/native_timeline_state.h"

namespace qiro {

// Makes an engine when there is none (without a render loop), installs the
// bake renderer on the main window, starts the encoder and gives the bake a
// scene of its own from the request's timeline. A refused or failed start
// leaves the engine as it was: no engine, bake renderer or scene it made
// stays behind.
Result<std::string> start_native_output_bake(webview::Host& app, NativeOutputBakeStartRequest request,
                                             NativeEngineState& state, OutputBakeProcesses& processes);

// Renders one frame (from `timeline_state`, the front end's state for that
// frame's time, when given) and writes it into the folder's encoder, the
// engine lock held from the render through the write.
Result<std::monostate> render_native_output_bake_frame(webview::Host& app, std::string directory,
                                                       std::string output_id, uint32_t width, uint32_t height,
                                                       int64_t frame_index, double target_time,
                                                       std::optional<NativeTimelineState> timeline_state,
                                                       NativeEngineState& state, OutputBakeProcesses& processes);

// Both end the folder's bake scene in the engine first (its decoders stop),
// then finish or kill its encoder as the streaming road does.
Result<std::string> finish_native_output_bake(webview::Host& app, std::string directory, NativeEngineState& state,
                                              OutputBakeProcesses& processes);
Result<bool> cancel_native_output_bake(webview::Host& app, std::string directory, NativeEngineState& state,
                                       OutputBakeProcesses& processes);

// The editor's page started again (its web process died): none of its bakes
// goes on. Every encoder and frame encode is killed and every native bake's
// scene ended, so the new page can bake the same outputs again.
void end_every_bake(webview::Host& app, NativeEngineState& state, OutputBakeProcesses& processes);

}  // namespace qiro
