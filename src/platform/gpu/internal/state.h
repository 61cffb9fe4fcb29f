#pragma once
// The objects behind the public handles. Only the layer's own files see them.
#include <GLES3/gl3.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/gpu/command_encoder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/internal/gl_context.h"
#include "platform/gpu/surface.h"
#include "platform/gpu/wgsl/ast.h"
#include "platform/gpu/wgsl/glsl_emitter.h"

namespace qiro::gpu {

class ValidationSink {
 public:
  void report(const std::string& message);
  ValidationReport snapshot() const;

 private:
  mutable std::mutex mutex_;
  ValidationReport report_;
};

struct InstanceState {
  std::shared_ptr<EglDisplay> display;
};

struct AdapterState {
  std::shared_ptr<InstanceState> instance;
};

struct DeviceState {
  ValidationSink validation;  // first: outlives the context, whose teardown may still report
  std::shared_ptr<GlContext> gl;
  std::string label;
  GLuint vertex_array = 0;
  GLuint read_framebuffer = 0;
  std::mutex map_mutex;
  std::vector<std::function<void()>> finished_maps;

  // False (and reported) when the calling thread holds no ContextScope.
  bool require_current(const char* operation);
  void report(const std::string& message) { validation.report(message); }
};

struct ObjectBase {
  std::shared_ptr<DeviceState> device;
  std::string label;
  bool valid = false;
};

struct TextureState : ObjectBase {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureUsage usage = TextureUsage::None;
  uint32_t width = 0;
  uint32_t height = 0;
  GLuint name = 0;
  GLuint framebuffer = 0;  // made on first use as a target or copy source
  ~TextureState();
  GLuint target_framebuffer();
};

struct TextureViewState : ObjectBase {
  std::shared_ptr<TextureState> texture;
};

struct SamplerState : ObjectBase {
  GLuint name = 0;
  ~SamplerState();
};

enum class MapState { Unmapped, Pending, Mapped };

struct BufferState : ObjectBase {
  uint64_t size = 0;
  BufferUsage usage = BufferUsage::None;
  GLuint name = 0;               // vertex buffers live in GL
  std::vector<uint8_t> shadow;   // copy-destination and mappable buffers live here
  MapState map_state = MapState::Unmapped;
  ~BufferState();
};

struct BindGroupLayoutState : ObjectBase {
  std::vector<BindGroupLayoutEntry> entries;
  const BindGroupLayoutEntry* entry(uint32_t binding) const;
};

struct BindGroupState : ObjectBase {
  std::shared_ptr<BindGroupLayoutState> layout;
  std::map<uint32_t, std::variant<TextureView, Sampler>> resources;
};

struct PipelineLayoutState : ObjectBase {
  std::vector<std::shared_ptr<BindGroupLayoutState>> layouts;
};

struct ShaderModuleState : ObjectBase {
  std::shared_ptr<const wgsl::Module> module;
};

struct RenderPipelineState : ObjectBase {
  GLuint program = 0;
  struct TextureUnit {
    GLint unit = 0;
    wgsl::SamplerPair pair;
  };
  std::vector<TextureUnit> units;
  std::vector<VertexBufferLayout> buffers;
  PrimitiveState primitive;
  ColorTargetState target;
  std::shared_ptr<PipelineLayoutState> layout;
  ~RenderPipelineState();
};

struct CommandBufferState : ObjectBase {
  std::vector<std::function<void()>> commands;
};

struct PassExecution;

struct CommandEncoderState : ObjectBase {
  std::vector<std::function<void()>> commands;
  std::shared_ptr<PassExecution> current_pass;
  bool in_pass = false;
  bool finished = false;
};

struct SurfaceBackend {
  virtual ~SurfaceBackend() = default;
  virtual SurfaceCapabilities capabilities() const = 0;
  // Called after the surface texture was made for the new configuration.
  virtual void configured(const SurfaceConfiguration& configuration) = 0;
  virtual std::optional<SurfaceError> acquire(const SurfaceConfiguration& configuration) = 0;
  virtual void present(DeviceState& device, TextureState& texture) = 0;
};

struct SurfaceState {
  std::shared_ptr<InstanceState> instance;
  std::unique_ptr<SurfaceBackend> backend;
  std::shared_ptr<HeadlessSurfaceProbe> probe;
  std::shared_ptr<DeviceState> device;
  std::optional<SurfaceConfiguration> configuration;
  Texture texture;
  bool acquired = false;
};

// Pixel-format facts the GL back end needs.
struct GlFormat {
  GLenum internal_format = 0;
  uint32_t bytes_per_pixel = 0;
  bool swap_red_blue = false;  // Bgra formats are kept as RGBA in GL
};
std::optional<GlFormat> gl_format(TextureFormat format);

// The float components of one vertex attribute.
int vertex_format_width(VertexFormat format);

void swap_red_blue(std::span<uint8_t> pixels);

}  // namespace qiro::gpu
