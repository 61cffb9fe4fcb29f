#pragma once
// Exact bake frames: the bake renderer, each bake's own scene, and one
// output at one time rendered by a whole render tick in bake mode on the
// calling thread, read back as RGBA. Engine lock held throughout.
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

// Starts the bake of `folder` in a scene of its own (its timeline, clock and
// decoders), replacing an earlier one of that folder: the editor's updates
// and the render loop never touch it. `number` tells its start.
void begin_bake_scene(NativeEngine& engine, const std::string& folder, NativeTimelineState state,
                      uint64_t number = 0);
// Drops the folder's scene with its decoders, when there is one, and with
// `started_by` only when its start's number is not above it.
void end_bake_scene(NativeEngine& engine, const std::string& folder,
                    std::optional<uint64_t> started_by = std::nullopt);
// Every bake scene whose start's number is not above `started_by`.
void end_bake_scenes(NativeEngine& engine, uint64_t started_by);

// Renders `output_id` at `target_time` into width x height RGBA bytes in the
// scene of the bake of `folder`, from `frame_state` (the state the front
// end built for that time) when given, else from the bake's latest state.
// A folder without a bake gets a scene for this frame alone, from
// `frame_state` or else the editor's timeline. Waits for every decoder's
// exact frame; the editor's scene is left as it was.
Result<std::vector<uint8_t>> render_bake_frame(NativeEngine& engine, const WindowSizes& sizes,
                                               const std::string& folder, const std::string& output_id,
                                               uint32_t width, uint32_t height, int64_t frame_index,
                                               double target_time,
                                               std::optional<NativeTimelineState> frame_state = std::nullopt);

}  // namespace qiro
