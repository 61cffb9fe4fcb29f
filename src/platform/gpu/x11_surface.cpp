// A surface on an X11 window: the frame is drawn into the surface texture
// and copied onto the window's EGL surface at present.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/gpu/internal/surface_backends.h"

// Last, and without the macros that clash with the names above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Success

namespace qiro::gpu {
namespace {

class X11SurfaceBackend final : public SurfaceBackend {
 public:
  X11SurfaceBackend(std::shared_ptr<EglDisplay> display, EGLSurface surface)
      : display_(std::move(display)), surface_(surface) {}
  ~X11SurfaceBackend() override {
    eglDestroySurface(display_->display(), surface_);
    // Once this returns the window may be destroyed on another connection:
    // nothing of ours that names it may still be on its way to the server.
    XSync(static_cast<Display*>(display_->x11_display()), False);
  }

  SurfaceCapabilities capabilities() const override {
    return {{TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm},
            {PresentMode::Fifo, PresentMode::Immediate},
            {CompositeAlphaMode::Opaque},
            TextureUsage::RenderAttachment | TextureUsage::CopySrc};
  }
  void configured(const SurfaceConfiguration& configuration) override { present_mode_ = configuration.present_mode; }

  std::optional<SurfaceError> acquire(const SurfaceConfiguration& configuration) override {
    EGLint width = 0, height = 0;
    if (!eglQuerySurface(display_->display(), surface_, EGL_WIDTH, &width) ||
        !eglQuerySurface(display_->display(), surface_, EGL_HEIGHT, &height)) {
      return SurfaceError::Lost;
    }
    if (static_cast<uint32_t>(width) != configuration.width || static_cast<uint32_t>(height) != configuration.height)
      return SurfaceError::Outdated;
    return std::nullopt;
  }

  void present(DeviceState& device, TextureState& texture) override {
    if (!device.gl->make_current_with(surface_)) {
      device.report("present: the window surface cannot be made current");
      device.gl->make_current_with(EGL_NO_SURFACE);
      return;
    }
    eglSwapInterval(display_->display(), present_mode_ == PresentMode::Immediate ? 0 : 1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, texture.target_framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const auto w = static_cast<GLint>(texture.width), h = static_cast<GLint>(texture.height);
    // The texture keeps its top row first; the window's first row is at the bottom.
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    eglSwapBuffers(display_->display(), surface_);
    device.gl->make_current_with(EGL_NO_SURFACE);
  }

 private:
  std::shared_ptr<EglDisplay> display_;
  EGLSurface surface_;
  PresentMode present_mode_ = PresentMode::Fifo;
};

}  // namespace

Result<std::unique_ptr<SurfaceBackend>> make_x11_surface_backend(std::shared_ptr<EglDisplay> display,
                                                                 unsigned long window) {
  if (!display->config()) return make_error("no EGL configuration for window surfaces");
  unsigned long native = window;
  EGLSurface surface = eglCreatePlatformWindowSurface(display->display(), display->config(), &native, nullptr);
  if (surface == EGL_NO_SURFACE) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", eglGetError());
    return make_error(std::string("eglCreatePlatformWindowSurface failed (EGL error ") + code + ")");
  }
  return std::unique_ptr<SurfaceBackend>(std::make_unique<X11SurfaceBackend>(std::move(display), surface));
}

}  // namespace qiro::gpu
