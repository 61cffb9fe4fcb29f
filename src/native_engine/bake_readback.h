#pragma once
// The GPU side of a bake frame: the bake renderer on a headless surface (it
// is never presented), and one output rendered into an offscreen target and
// read back as tightly packed RGBA rows.
#include <cstdint>
#include <memory>
#include <vector>

#include "native_engine/compositor/frame_render.h"
#include "native_engine/compositor/native_renderer.h"
#include "platform/gpu/device.h"
#include "platform/system/result.h"

namespace qiro {

// Width x 4 rounded up to the copy row alignment of 256 bytes.
uint32_t padded_row_bytes(uint32_t width);

// Offers Bgra8Unorm first, as a window's surface does, so that bakes read
// back in the same order as output windows draw.
Result<std::unique_ptr<compositor::NativeRenderer>> create_bake_renderer(std::shared_ptr<webview::Window> window,
                                                                         compositor::WindowSize size,
                                                                         const gpu::Instance& instance,
                                                                         const gpu::Device& device,
                                                                         const gpu::Queue& queue);

// `inputs` carries no target; the answer is width x height x 4 bytes.
Result<std::vector<uint8_t>> render_and_read_back(compositor::NativeRenderer& renderer,
                                                  const compositor::FrameInputs& inputs, uint32_t width,
                                                  uint32_t height);

}  // namespace qiro
