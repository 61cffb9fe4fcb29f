#pragma once
// Instance, adapter, device and queue of the WebGPU model, on OpenGL ES 3
// through EGL. See README.md for the threading rule: every call that touches
// the device needs a ContextScope on the calling thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/gpu/objects.h"
#include "platform/gpu/types.h"
#include "platform/system/result.h"

namespace qiro::gpu {

struct InstanceState;
struct AdapterState;
struct DeviceState;
struct SurfaceState;
class Surface;
class CommandEncoder;

struct BindGroupEntry {
  uint32_t binding = 0;
  std::variant<TextureView, Sampler> resource;
};
struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};
struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};
struct PipelineLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayout> bind_group_layouts;
};
struct ShaderModuleDescriptor {
  std::string label;
  std::string wgsl;
};
struct VertexState {
  ShaderModule module;
  std::string entry_point;
  std::vector<VertexBufferLayout> buffers;
};
struct FragmentState {
  ShaderModule module;
  std::string entry_point;
  std::vector<ColorTargetState> targets;
};
struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  VertexState vertex;
  PrimitiveState primitive;
  MultisampleState multisample;
  std::optional<FragmentState> fragment;
  std::optional<uint32_t> multiview;
};
struct BufferDescriptor {
  std::string label;
  uint64_t size = 0;
  BufferUsage usage = BufferUsage::None;
  bool mapped_at_creation = false;
};
struct BufferInitDescriptor {
  std::string label;
  std::span<const uint8_t> contents;
  BufferUsage usage = BufferUsage::None;
};
struct CommandEncoderDescriptor {
  std::string label;
};
struct ImageCopyTexture {
  Texture texture;
  uint32_t mip_level = 0;
  Origin3d origin;
  TextureAspect aspect = TextureAspect::All;
};
struct ImageCopyBuffer {
  Buffer buffer;
  ImageDataLayout layout;
};

struct DeviceDescriptor {
  std::string label;
};

// How a device reports validation failures: printed to standard error and
// counted; never thrown.
struct ValidationReport {
  uint64_t count = 0;
  std::string last_message;
};

// The widest and tallest 2D texture a device makes.
inline constexpr uint32_t kMaxTextureDimension2D = 16384;

class Device {
 public:
  Device() = default;
  explicit Device(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

  Texture create_texture(const TextureDescriptor& descriptor) const;
  Sampler create_sampler(const SamplerDescriptor& descriptor) const;
  Buffer create_buffer(const BufferDescriptor& descriptor) const;
  Buffer create_buffer_init(const BufferInitDescriptor& descriptor) const;
  BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
  BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
  PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
  ShaderModule create_shader_module(const ShaderModuleDescriptor& descriptor) const;
  RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
  CommandEncoder create_command_encoder(const CommandEncoderDescriptor& descriptor) const;

  // Runs the callbacks of finished buffer mappings. With wait, first waits
  // for the submitted work.
  void poll(bool wait) const;

  ValidationReport validation_report() const;
  uint32_t max_texture_dimension_2d() const { return kMaxTextureDimension2D; }
  const std::shared_ptr<DeviceState>& state() const { return state_; }

 private:
  std::shared_ptr<DeviceState> state_;
};

class Queue {
 public:
  Queue() = default;
  explicit Queue(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}

  // Takes effect before any later submission.
  void write_texture(const ImageCopyTexture& destination, std::span<const uint8_t> data,
                     const ImageDataLayout& layout, Extent3d size) const;
  void write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data) const;
  void submit(std::vector<CommandBuffer> command_buffers) const;

 private:
  std::shared_ptr<DeviceState> state_;
};

// Makes the device's GL context current on this thread for the scope's life
// and keeps other threads out of it; nests on one thread.
class ContextScope {
 public:
  explicit ContextScope(const Device& device);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  std::shared_ptr<DeviceState> device_;
};

struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::None;
  bool force_fallback_adapter = false;
  const Surface* compatible_surface = nullptr;
};

struct AdapterInfo {
  std::string name;
  std::string driver;
};

class Adapter {
 public:
  Adapter() = default;
  explicit Adapter(std::shared_ptr<AdapterState> state) : state_(std::move(state)) {}
  AdapterInfo info() const;
  Result<std::pair<Device, Queue>> request_device(const DeviceDescriptor& descriptor) const;
  const std::shared_ptr<AdapterState>& state() const { return state_; }

 private:
  std::shared_ptr<AdapterState> state_;
};

struct InstanceDescriptor {
  // The X display to open a connection of the instance's own on, when window
  // surfaces are wanted ("" for $DISPLAY); without one the instance renders
  // offscreen only (surfaceless EGL).
  std::optional<std::string> x11_display_name;
};

struct HeadlessSurfaceOptions {
  std::vector<TextureFormat> formats{TextureFormat::Rgba8Unorm, TextureFormat::Bgra8Unorm};
  std::vector<PresentMode> present_modes{PresentMode::Fifo};
  std::vector<CompositeAlphaMode> alpha_modes{CompositeAlphaMode::Opaque};
};

class Instance {
 public:
  static Result<Instance> create(const InstanceDescriptor& descriptor);

  // The answer arrives at once; the call never waits for another thread.
  std::optional<Adapter> request_adapter(const RequestAdapterOptions& options) const;
  // A surface on an X11 window of the display the instance was opened on:
  // the window may have been made on any connection to that display.
  Result<Surface> create_surface(const std::string& x11_display_name, unsigned long x11_window) const;
  Surface create_headless_surface(const HeadlessSurfaceOptions& options) const;

  const std::shared_ptr<InstanceState>& state() const { return state_; }

 private:
  std::shared_ptr<InstanceState> state_;
};

}  // namespace qiro::gpu
