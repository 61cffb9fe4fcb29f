/*
 * Keeps one set of plane textures per clip id and writes the tick's frames into them. A set is
 * rebuilt when the clip's size or its having alpha changes; otherwise it is rewritten in place,
 * and only for a new frame. Sets of clips that are no longer active are dropped at the end.
 */
#include "native_engine/compositor/clip_textures.h"

#include <cstdio>
#include <limits>

namespace qiro::compositor {
namespace {

using Clock = std::chrono::steady_clock;

ClipTextures make_clip_textures(const Composition& composition, const std::string& id, uint32_t width,
                                uint32_t height, bool alpha) {
  // Chroma planes are half size, rounded up so an odd edge keeps its sample: a 5 x 3 picture has 3
  // x 2 chroma planes.
  const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  struct Plane {
    const char* label;
    uint32_t w, h;
  };
  std::vector<Plane> planes = {{"clip_y_texture_", width, height}, {"clip_u_texture_", cw, ch}, {"clip_v_texture_", cw, ch}};
  if (alpha) planes.push_back({"clip_a_texture_", width, height});
  ClipTextures textures;
  textures.width = width;
  textures.height = height;
  textures.plane_count = alpha ? 4 : 3;
  std::vector<gpu::BindGroupEntry> entries;
  for (const Plane& p : planes) {
    gpu::Texture texture = composition.device.create_texture(
        {p.label + id, {p.w, p.h, 1}, 1, 1, gpu::TextureDimension::D2, gpu::TextureFormat::R8Unorm,
         gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding, {}});
    textures.views.push_back(texture.create_view());
    textures.planes.push_back(std::move(texture));
    // The binding number is the entry's place in the list: Y, U, V are 0 to 2, then A if there is
    // one, and the sampler comes last, at 3 or 4.
    entries.push_back({static_cast<uint32_t>(entries.size()), textures.views.back()});
  }
  entries.push_back({static_cast<uint32_t>(entries.size()), composition.nearest_sampler});
  textures.bind_group = composition.device.create_bind_group(
      {"clip_bind_group_" + id, alpha ? composition.yuva_bind_group_layout : composition.yuv_bind_group_layout, entries});
  return textures;
}

// The planes lie back to back without row padding, in the order they were created, so each offset
// is the sum of the planes before it. For 4 x 2 with alpha these are 0, 8, 10 and 12. The caller
// has checked that the frame is long enough.
void write_planes(const Composition& composition, const ClipTextures& textures, const FrameBytes& frame) {
  const std::span<const uint8_t> bytes(frame.data(), frame.size());
  uint64_t offset = 0;
  for (const gpu::Texture& plane : textures.planes) {
    const uint32_t w = plane.width(), h = plane.height();
    composition.queue.write_texture({plane}, bytes, {offset, w, h}, {w, h, 1});
    offset += uint64_t{w} * h;
  }
}

}  // namespace

UploadResult upload_clip_textures(Composition& composition, const std::vector<NativeClip>& active_clips,
                                  const ClipFrames& clip_frames, bool late) {
  const auto start = Clock::now();
  uint32_t alpha_uploads_left = late ? 1 : std::numeric_limits<uint32_t>::max();
  UploadResult result;
  for (const auto& [id, clip_frame] : clip_frames) {
    const NativeClip& clip = clip_frame.clip;
    const uint32_t w = clip.width, h = clip.height;
    const bool alpha = native_alpha_mode_has_alpha(clip.alphaMode);
    if (w == 0 || h == 0 || !clip_frame.frame) continue;
    if (clip_frame.frame->size() < frame_byte_size_of(w, h, alpha)) {
      // Never read past the frame: keep the old picture and say so once.
      if (composition.short_frame_reported.insert(id).second) {
        std::fprintf(stderr, "[NativeCompositor] frame of clip %s holds %zu bytes, its planes need %llu; upload skipped\n",
                     id.c_str(), clip_frame.frame->size(),
                     static_cast<unsigned long long>(frame_byte_size_of(w, h, alpha)));
      }
      continue;
    }
    auto found = composition.clip_textures.find(id);
    const bool replace = found == composition.clip_textures.end() || found->second.width != w ||
                         found->second.height != h || (found->second.plane_count == 4) != alpha;
    if (replace) {
      found = composition.clip_textures.insert_or_assign(id, make_clip_textures(composition, id, w, h, alpha)).first;
    } else {
      // Compares which frame object was uploaded last, not its bytes. If that frame is gone, lock
      // gives null, which differs from any present frame.
      const bool differs = found->second.held_frame.lock() != clip_frame.frame;
      if (!clip_frame.changed && !differs) continue;
      // A skipped clip keeps its old held_frame, so a later pass still sees the difference. New
      // textures do not come through here, since they have no picture yet.
      if (alpha && late && alpha_uploads_left == 0) continue;
    }
    write_planes(composition, found->second, *clip_frame.frame);
    found->second.held_frame = clip_frame.frame;
    ++result.uploaded_clips;
    if (alpha && late && alpha_uploads_left > 0) --alpha_uploads_left;
  }
  // Goes by the active clips, not by the frames: a clip without a frame this tick keeps its last
  // picture.
  std::erase_if(composition.clip_textures, [&](const auto& entry) {
    for (const NativeClip& clip : active_clips)
      if (clip.id == entry.first) return false;
    return true;
  });
  result.duration = Clock::now() - start;
  return result;
}

}  // namespace qiro::compositor
