// A surface without a window: for tests and for the bake renderer.
#include "platform/gpu/internal/surface_backends.h"

namespace qiro::gpu {
namespace {

// Stands in for a window: the probe supplies the capabilities and scripted errors and collects
// counts and pixels. SurfaceState holds the same probe, so results can be read from outside the
// backend.
class HeadlessSurfaceBackend final : public SurfaceBackend {
 public:
  explicit HeadlessSurfaceBackend(std::shared_ptr<HeadlessSurfaceProbe> probe) : probe_(std::move(probe)) {}

  SurfaceCapabilities capabilities() const override {
    return {probe_->options.formats, probe_->options.present_modes, probe_->options.alpha_modes,
            TextureUsage::RenderAttachment | TextureUsage::CopySrc};
  }
  void configured(const SurfaceConfiguration& configuration) override {
    ++probe_->configure_count;
    probe_->configuration = configuration;
  }
  std::optional<SurfaceError> acquire(const SurfaceConfiguration&) override {
    ++probe_->acquire_count;
    // Each acquire uses up one scripted error, in order. With Timeout and Lost queued, the first
    // two calls return those and the third succeeds.
    if (probe_->next_acquire_errors.empty()) return std::nullopt;
    const SurfaceError error = probe_->next_acquire_errors.front();
    probe_->next_acquire_errors.erase(probe_->next_acquire_errors.begin());
    return error;
  }
  void present(DeviceState&, TextureState& texture) override {
    ++probe_->present_count;
    // Reads back the whole texture, so the GL context must be current here; the previous frame's
    // pixels are replaced.
    probe_->presented_pixels = read_texture_pixels(texture);
  }

 private:
  std::shared_ptr<HeadlessSurfaceProbe> probe_;
};

}  // namespace

std::unique_ptr<SurfaceBackend> make_headless_surface_backend(std::shared_ptr<HeadlessSurfaceProbe> probe) {
  return std::make_unique<HeadlessSurfaceBackend>(std::move(probe));
}

std::vector<uint8_t> read_texture_pixels(TextureState& texture) {
  // Four bytes a pixel, zero-filled: a 2 by 2 texture gives 16 bytes, and an invalid one returns
  // them still zero.
  std::vector<uint8_t> pixels(static_cast<size_t>(texture.width) * texture.height * 4);
  if (!texture.valid) return pixels;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, texture.target_framebuffer());
  glReadPixels(0, 0, static_cast<GLsizei>(texture.width), static_cast<GLsizei>(texture.height), GL_RGBA,
               GL_UNSIGNED_BYTE, pixels.data());
  if (gl_format(texture.format)->swap_red_blue) swap_red_blue(pixels);
  return pixels;
}

}  // namespace qiro::gpu
