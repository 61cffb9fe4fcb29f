#pragma once
// Small clips made with the ffmpeg program at test time. Every frame shows
// its own index as eight black or white blocks (bit 7 first), so a decoded
// frame can be checked against the index it is labelled with.
#include <filesystem>
#include <optional>
#include <string>

#include "native_engine/decoded_frame/decoded_frame.h"
#include "records/native_timeline_state.h"

namespace test_media {

inline constexpr uint32_t kWidth = 256;
inline constexpr uint32_t kHeight = 64;
inline constexpr int kFrames = 90;
inline constexpr double kFps = 30.0;

enum class Kind { H264, Hap, HapAlpha, Vp9Alpha, TransportStream };

// The clip's path, made once per test run in a temporary folder.
std::filesystem::path clip_path(Kind kind);

qiro::NativeClip clip_of(Kind kind);

// The index drawn into a decoded frame; empty when the blocks are unclear.
std::optional<int> drawn_index(const qiro::DecodedFrame& frame);

}  // namespace test_media
