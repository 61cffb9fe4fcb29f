#pragma once
// Exact bake frames: the bake renderer, and one output at one time rendered
// by a whole render tick in bake mode on the calling thread, read back as
// RGBA. Engine lock held throughout.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native_engine/native_engine.h"
#include "native_engine/render_tick.h"
#include "platform/system/result.h"

namespace qiro {

// Registers the bake renderer on the main window unless one is there.
Result<void> install_bake_renderer(NativeEngine& engine, std::shared_ptr<webview::Window> main_window,
                                   compositor::WindowSize size);

// Starts a bake's own timeline: the engine renders it, and bake frames
// without a state of their own are taken from it, whatever the editor sends
// meanwhile.
void apply_bake_timeline(NativeEngine& engine, NativeTimelineState state);

// Renders `output_id` at `target_time` into width x height RGBA bytes, from
// `frame_state` (the state the front end built for that time) when given,
// else from the bake's timeline, else from the engine's. Waits for every
// decoder's exact frame.
Result<std::vector<uint8_t>> render_bake_frame(NativeEngine& engine, const WindowSizes& sizes,
                                               const std::string& output_id, uint32_t width, uint32_t height,
                                               int64_t frame_index, double target_time,
                                               std::optional<NativeTimelineState> frame_state = std::nullopt);

}  // namespace qiro
