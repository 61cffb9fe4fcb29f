#pragma once
// One EGL display and GLES 3 context, made current by ContextScope. GL names
// released while the context is not current here are deleted at the next
// scope.
#include <EGL/egl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/result.h"

namespace qiro::gpu {

class EglDisplay {
 public:
  // With an X display name the display opens its own connection there and
  // can make window surfaces; without one it is Mesa's surfaceless platform.
  static Result<std::shared_ptr<EglDisplay>> open(const std::optional<std::string>& x11_display_name);
  ~EglDisplay();

  EGLDisplay display() const { return display_; }
  EGLConfig config() const { return config_; }
  // The layer's own X connection (a Display*), or null.
  void* x11_display() const { return x11_display_; }
  const std::string& x11_display_name() const { return x11_display_name_; }
  std::string renderer_name;  // filled by the first context

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  void* x11_display_ = nullptr;
  std::string x11_display_name_;
};

class GlContext {
 public:
  static Result<std::shared_ptr<GlContext>> create(std::shared_ptr<EglDisplay> display);
  ~GlContext();

  const std::shared_ptr<EglDisplay>& display() const { return display_; }
  bool is_current_here() const;

  // Scope bookkeeping: enter makes the context current (and locks it against
  // other threads), leave releases it when the outermost scope ends.
  void enter();
  void leave();
  // Draws into a window surface for a moment (presenting), then returns to
  // no surface.
  bool make_current_with(EGLSurface surface);

  // Runs at once when current on this thread, else at the next enter.
  void release(std::function<void()> deleter);

 private:
  void run_pending_releases();

  std::shared_ptr<EglDisplay> display_;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::recursive_mutex scope_mutex_;
  int depth_ = 0;
  std::mutex pending_mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace qiro::gpu
