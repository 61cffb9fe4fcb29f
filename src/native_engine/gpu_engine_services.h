#pragma once
// The program's engine services: the GPU context (instance, adapter, device,
// queue) that every renderer shares, and decoders chosen per clip.
#include <filesystem>
#include <optional>
#include <string>

#include "native_engine/native_engine.h"
#include "platform/system/result.h"

namespace qiro {

// A new engine on the GPU, the cache budget given or else the default for
// this machine's RAM. With an X display name the GPU opens a connection of
// its own there, for window surfaces. Takes no lock.
Result<NativeEngine> create_native_engine(const std::optional<std::string>& x11_display_name,
                                          std::filesystem::path ffmpeg, DiagnosticsHandle diagnostics,
                                          std::optional<uint64_t> cache_budget);

}  // namespace qiro
