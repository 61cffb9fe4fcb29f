#pragma once
// Reference-counted handles of GPU objects, as in WebGPU: copies share the
// object, which is released with its last handle. A handle made from a
// failed creation is invalid; using it reports a validation error.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/gpu/types.h"

namespace qiro::gpu {

struct TextureState;
struct TextureViewState;
struct SamplerState;
struct BufferState;
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct ShaderModuleState;
struct RenderPipelineState;
struct CommandBufferState;

template <class State>
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool valid() const;
  const std::string& label() const;
  const std::shared_ptr<State>& state() const { return state_; }
  bool operator==(const Handle& other) const { return state_ == other.state_; }

 protected:
  std::shared_ptr<State> state_;
};

class TextureView : public Handle<TextureViewState> {
 public:
  using Handle::Handle;
};

class Texture : public Handle<TextureState> {
 public:
  using Handle::Handle;
  uint32_t width() const;
  uint32_t height() const;
  TextureFormat format() const;
  TextureUsage usage() const;
  // The default view: the texture's format, dimension and whole range.
  TextureView create_view() const;
};

class Sampler : public Handle<SamplerState> {
 public:
  using Handle::Handle;
};

enum class MapMode { Read, Write };
enum class BufferMapResult { Success, ValidationError };

class Buffer : public Handle<BufferState> {
 public:
  using Handle::Handle;
  uint64_t size() const;
  BufferUsage usage() const;
  // The callback runs from Device::poll once the mapping is ready.
  void map_async(MapMode mode, std::function<void(BufferMapResult)> callback) const;
  // The mapped bytes; empty while the buffer is not mapped.
  std::span<const uint8_t> mapped_range() const;
  void unmap() const;
};

class BindGroupLayout : public Handle<BindGroupLayoutState> {
 public:
  using Handle::Handle;
};
class BindGroup : public Handle<BindGroupState> {
 public:
  using Handle::Handle;
};
class PipelineLayout : public Handle<PipelineLayoutState> {
 public:
  using Handle::Handle;
};
class ShaderModule : public Handle<ShaderModuleState> {
 public:
  using Handle::Handle;
};
class RenderPipeline : public Handle<RenderPipelineState> {
 public:
  using Handle::Handle;
};
class CommandBuffer : public Handle<CommandBufferState> {
 public:
  using Handle::Handle;
};

}  // namespace qiro::gpu
