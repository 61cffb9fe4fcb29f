#pragma once
// The names of what a bake folder holds.

namespace qiro::bake {

inline constexpr const char* kOutputVideoName = "output.mp4";
inline constexpr const char* kFramesFolder = "frames";
inline constexpr const char* kProfileLogName = "output-bake-profile.log";

}  // namespace qiro::bake
