#pragma once
#include <memory>

#include "platform/gpu/internal/state.h"

namespace qiro::gpu {

std::unique_ptr<SurfaceBackend> make_headless_surface_backend(std::shared_ptr<HeadlessSurfaceProbe> probe);
Result<std::unique_ptr<SurfaceBackend>> make_x11_surface_backend(std::shared_ptr<EglDisplay> display,
                                                                 unsigned long window);

// Reads a whole texture, top row first, in the texture format's byte order.
std::vector<uint8_t> read_texture_pixels(TextureState& texture);

}  // namespace qiro::gpu
