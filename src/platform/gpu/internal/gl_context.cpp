/*
 * Opens the EGL display, makes GLES 3 contexts on it and controls which thread may use each one.
 * GlContext::enter takes a recursive lock and makes the context current, and the outermost leave
 * undoes both. GL names dropped elsewhere wait in a pending list, which is emptied while the
 * context is current: on enter, on the last leave and in the destructor. Each context shares
 * ownership of its display, so the display outlives it.
 */
#include "platform/gpu/internal/gl_context.h"

#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <X11/Xlib.h>

#include <string>

namespace qiro::gpu {
namespace {

std::string egl_error_text(const char* what) {
  char code[16];
  // eglGetError also resets the error, so it is read once, before any other EGL call.
  std::snprintf(code, sizeof code, "0x%04x", eglGetError());
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

Result<std::shared_ptr<EglDisplay>> EglDisplay::open(const std::optional<std::string>& x11_display_name) {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return make_error("EGL has no eglGetPlatformDisplayEXT");
  auto result = std::make_shared<EglDisplay>();
  void* x11_display = nullptr;
  if (x11_display_name) {
    // A connection of our own: the toolkit's stays on its thread (README.md).
    x11_display = XOpenDisplay(x11_display_name->empty() ? nullptr : x11_display_name->c_str());
    if (!x11_display) return make_error("cannot open the X display \"" + *x11_display_name + "\"");
    result->x11_display_ = x11_display;
    result->x11_display_name_ = *x11_display_name;
  }
  result->display_ = x11_display ? get_platform_display(EGL_PLATFORM_X11_KHR, x11_display, nullptr)
                                 : get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (result->display_ == EGL_NO_DISPLAY) return make_error(egl_error_text("eglGetPlatformDisplayEXT"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(result->display_, &major, &minor)) {
    // Keeps the destructor from terminating a display that was never initialised; it still closes
    // the X connection.
    result->display_ = EGL_NO_DISPLAY;
    return make_error(egl_error_text("eglInitialize"));
  }
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                               EGL_SURFACE_TYPE, x11_display ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 0,
                               EGL_NONE};
  EGLint count = 0;
  // eglChooseConfig can succeed with no match, hence the test of count as well.
  if (!eglChooseConfig(result->display_, attributes, &result->config_, 1, &count) || count == 0) {
    result->config_ = nullptr;  // the context goes without a config
  }
  return result;
}

EglDisplay::~EglDisplay() {
  // EGL goes first, because its display still uses the X connection closed next.
  if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
  if (x11_display_) XCloseDisplay(static_cast<Display*>(x11_display_));
}

Result<std::shared_ptr<GlContext>> GlContext::create(std::shared_ptr<EglDisplay> display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return make_error(egl_error_text("eglBindAPI"));
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext context = eglCreateContext(display->display(), display->config() ? display->config() : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return make_error(egl_error_text("eglCreateContext"));
  auto result = std::make_shared<GlContext>();
  result->display_ = std::move(display);
  result->context_ = context;
  return result;
}

GlContext::~GlContext() {
  {
    std::lock_guard lock(scope_mutex_);
    EGLContext previous = eglGetCurrentContext();
    // The remaining deleters make GL calls, so the context is made current one last time, then
    // detached before it is destroyed.
    eglMakeCurrent(display_->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    run_pending_releases();
    eglMakeCurrent(display_->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    (void)previous;
  }
  eglDestroyContext(display_->display(), context_);
}

bool GlContext::is_current_here() const { return eglGetCurrentContext() == context_; }

void GlContext::enter() {
  scope_mutex_.lock();
  // Only the outermost scope switches: two nested enters take depth_ from 0 to 2, and the context
  // stays current until the second leave brings it back to 0.
  if (depth_++ == 0 && !is_current_here()) {
    eglMakeCurrent(display_->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  }
  run_pending_releases();
}

void GlContext::leave() {
  if (--depth_ == 0) {
    // Must run before the context is detached, since the deleters need it.
    run_pending_releases();
    eglMakeCurrent(display_->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  // Unlocked last: a context can be current on only one thread, so the next thread must not enter
  // before it is detached here.
  scope_mutex_.unlock();
}

bool GlContext::make_current_with(EGLSurface surface) {
  return eglMakeCurrent(display_->display(), surface, surface, context_) == EGL_TRUE;
}

// Takes only pending_mutex_ when queuing, so dropping a handle on another thread does not wait for
// a running scope.
void GlContext::release(std::function<void()> deleter) {
  if (is_current_here()) {
    deleter();
    return;
  }
  std::lock_guard lock(pending_mutex_);
  pending_.push_back(std::move(deleter));
}

void GlContext::run_pending_releases() {
  std::vector<std::function<void()>> pending;
  {
    std::lock_guard lock(pending_mutex_);
    // Swapping the list out keeps the lock short; other threads can queue releases while these
    // deleters run.
    pending.swap(pending_);
  }
  for (auto& deleter : pending) deleter();
}

}  // namespace qiro::gpu
