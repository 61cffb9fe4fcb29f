#pragma once
// Command recording. Commands run on the GL context at Queue::submit, in the
// order recorded.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/device.h"

namespace qiro::gpu {

struct CommandEncoderState;

struct RenderPassColorAttachment {
  TextureView view;
  std::optional<TextureView> resolve_target;
  Operations ops;
};
struct RenderPassDescriptor {
  std::string label;
  std::vector<RenderPassColorAttachment> color_attachments;
};

class RenderPass {
 public:
  explicit RenderPass(std::shared_ptr<CommandEncoderState> encoder);
  ~RenderPass();
  RenderPass(RenderPass&&) = default;
  RenderPass(const RenderPass&) = delete;

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(uint32_t index, const BindGroup& group);
  void set_vertex_buffer(uint32_t slot, const Buffer& buffer);
  void draw(uint32_t first_vertex, uint32_t vertex_count, uint32_t first_instance = 0,
            uint32_t instance_count = 1);
  // Ends the pass; also done by the destructor.
  void end();

 private:
  std::shared_ptr<CommandEncoderState> encoder_;
};

class CommandEncoder {
 public:
  explicit CommandEncoder(std::shared_ptr<CommandEncoderState> state) : state_(std::move(state)) {}

  RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
  // bytes_per_row must be a multiple of kCopyBytesPerRowAlignment.
  void copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination,
                              Extent3d size);
  CommandBuffer finish();

 private:
  std::shared_ptr<CommandEncoderState> state_;
};

}  // namespace qiro::gpu
