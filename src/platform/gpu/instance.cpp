/*
 * Builds the chain from instance to adapter to device and queue, and attaches surfaces to an
 * instance. The handles share state objects: adapters and surfaces point back to the
 * InstanceState, while a device and its queue share one DeviceState with its own GL context.
 * Device setup runs inside one enter and leave pair, and later GL work goes through ContextScope.
 * GL errors and finished buffer mappings are gathered in the DeviceState.
 */
#include <GLES3/gl32.h>

#include "platform/gpu/internal/state.h"
#include "platform/gpu/internal/surface_backends.h"

namespace qiro::gpu {
namespace {

void GL_APIENTRY on_gl_debug_message(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                                     const void* user) {
  if (type != GL_DEBUG_TYPE_ERROR) return;
  auto* device = static_cast<DeviceState*>(const_cast<void*>(user));
  device->report(std::string("GL: ") + message);
}

}  // namespace

Result<Instance> Instance::create(const InstanceDescriptor& descriptor) {
  auto display = EglDisplay::open(descriptor.x11_display_name);
  if (!display) return make_error(display.error());
  Instance instance;
  instance.state_ = std::make_shared<InstanceState>();
  instance.state_->display = std::move(display.value());
  return instance;
}

std::optional<Adapter> Instance::request_adapter(const RequestAdapterOptions& options) const {
  // A surface is tied to its own instance's EGL display, so one from another instance gets no
  // adapter.
  if (options.compatible_surface && options.compatible_surface->state()->instance != state_) return std::nullopt;
  auto adapter = std::make_shared<AdapterState>();
  adapter->instance = state_;
  return Adapter(std::move(adapter));
}

Result<Surface> Instance::create_surface(const std::string& x11_display_name, unsigned long x11_window) const {
  if (!state_->display->x11_display())
    return make_error("the GPU instance was made without a window-system display");
  // The names are compared as text: "" and ":0" do not match, even when $DISPLAY is ":0".
  if (x11_display_name != state_->display->x11_display_name())
    return make_error("the window belongs to another X11 display than the GPU instance");
  auto backend = make_x11_surface_backend(state_->display, x11_window);
  if (!backend) return make_error(backend.error());
  auto surface = std::make_shared<SurfaceState>();
  surface->instance = state_;
  surface->backend = std::move(backend.value());
  return Surface(std::move(surface));
}

Surface Instance::create_headless_surface(const HeadlessSurfaceOptions& options) const {
  auto surface = std::make_shared<SurfaceState>();
  surface->instance = state_;
  surface->probe = std::make_shared<HeadlessSurfaceProbe>();
  surface->probe->options = options;
  surface->backend = make_headless_surface_backend(surface->probe);
  return Surface(std::move(surface));
}

AdapterInfo Adapter::info() const { return {state_->instance->display->renderer_name, "OpenGL ES 3 (EGL)"}; }

Result<std::pair<Device, Queue>> Adapter::request_device(const DeviceDescriptor& descriptor) const {
  auto context = GlContext::create(state_->instance->display);
  if (!context) return make_error(context.error());
  auto device = std::make_shared<DeviceState>();
  device->gl = std::move(context.value());
  device->label = descriptor.label;
  // The GL calls below need a current context. Nothing returns before the matching leave, which
  // keeps the lock balanced.
  device->gl->enter();
  // The renderer can only be asked for with a context current, so Adapter::info has an empty name
  // until a first device is made.
  if (state_->instance->display->renderer_name.empty()) {
    state_->instance->display->renderer_name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  }
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output calls back inside the GL call that caused the message, on the same thread.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(eglGetProcAddress("glDebugMessageCallback"));
  // The callback gets a raw pointer and does not keep the device alive; the device owns the
  // context, not the reverse.
  if (callback) callback(on_gl_debug_message, device.get());
  glGenVertexArrays(1, &device->vertex_array);
  glBindVertexArray(device->vertex_array);
  glGenFramebuffers(1, &device->read_framebuffer);
  // GL's default alignment of 4 would pad rows: an R8 row 3 pixels wide takes 3 bytes here, not 4.
  // Like the bindings above, this is context state and lasts across scopes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  device->gl->leave();
  return std::pair<Device, Queue>{Device(device), Queue(device)};
}

ValidationReport Device::validation_report() const { return state_->validation.snapshot(); }

void Device::poll(bool wait) const {
  // Without a ContextScope on this thread the wait is skipped, and only mappings already finished
  // are handled.
  if (wait && state_->gl->is_current_here()) glFinish();
  std::vector<std::function<void()>> finished;
  {
    std::lock_guard lock(state_->map_mutex);
    // The list is taken under the lock but run outside it, so a callback may call poll again
    // without deadlocking on map_mutex.
    finished.swap(state_->finished_maps);
  }
  for (auto& callback : finished) callback();
}

ContextScope::ContextScope(const Device& device) : device_(device.state()) { device_->gl->enter(); }
ContextScope::~ContextScope() { device_->gl->leave(); }

}  // namespace qiro::gpu
