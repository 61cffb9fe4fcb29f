/*
 * Checks one clip against two limits in turn, the texture side length and then the bytes of a
 * single frame, and returns the reason for the first one broken.
 */
#include "native_engine/clip_limits.h"

#include "native_engine/decoded_frame/decoded_frame.h"

namespace qiro {

std::optional<std::string> clip_size_refusal(const NativeClip& clip, uint32_t max_texture_dimension,
                                             uint64_t memory_budget) {
  // Asked for every clip at the playhead each tick: the text is made only for a refusal.
  const auto size = [&] { return std::to_string(clip.width) + " x " + std::to_string(clip.height); };
  if (clip.width > max_texture_dimension || clip.height > max_texture_dimension) {
    return size() + " is beyond the device's texture limit of " + std::to_string(max_texture_dimension);
  }
  // A particle clip counts as having an alpha plane whatever its alpha mode says, so its frame is
  // judged at the larger size.
  const bool alpha = native_alpha_mode_has_alpha(clip.alphaMode) || clip.particle.has_value();
  const uint64_t bytes = frame_byte_size_of(clip.width, clip.height, alpha);
  if (bytes > memory_budget) {
    return "one " + size() + " frame takes " + std::to_string(bytes) + " bytes, beyond the decoder cache budget of " +
           std::to_string(memory_budget);
  }
  return std::nullopt;
}

}  // namespace qiro
