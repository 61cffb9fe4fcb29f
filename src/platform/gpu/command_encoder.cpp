// Recording of render passes and copies; the recorded commands run on the GL
// context at submission.
#include <algorithm>
#include <cstring>

#include "platform/gpu/internal/state.h"

namespace qiro::gpu {

// What a pass has bound while its commands run.
struct PassExecution {
  // The recorded commands of one pass share this object. The label and target are filled in while
  // recording; the pipeline, groups and buffers change only as the commands run, so each draw sees
  // what the commands before it have set.
  std::string label;
  std::shared_ptr<TextureState> target;
  std::shared_ptr<RenderPipelineState> pipeline;
  std::map<uint32_t, std::shared_ptr<BindGroupState>> groups;
  std::map<uint32_t, std::shared_ptr<BufferState>> vertex_buffers;
};

namespace {

std::string quoted(const std::string& label) { return "'" + label + "'"; }

GLenum gl_blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::Src: return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst: return GL_DST_COLOR;
    case BlendFactor::OneMinusDst: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturated: return GL_SRC_ALPHA_SATURATE;
    case BlendFactor::Constant: return GL_CONSTANT_COLOR;
    case BlendFactor::OneMinusConstant: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  // Reached only when no case matches; the source or target colour is then taken unscaled.
  return GL_ONE;
}

GLenum gl_blend_operation(BlendOperation op) {
  switch (op) {
    case BlendOperation::Add: return GL_FUNC_ADD;
    case BlendOperation::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min: return GL_MIN;
    case BlendOperation::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

// Layouts made separately can still match. Entries are compared by position, on binding number and
// on whether they hold a texture or a sampler, so the same bindings listed in another order do not
// match.
bool same_layout(const BindGroupLayoutState& a, const BindGroupLayoutState& b) {
  if (&a == &b) return true;
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    if (x.binding != y.binding || x.texture.has_value() != y.texture.has_value() ||
        x.sampler.has_value() != y.sampler.has_value())
      return false;
  }
  return true;
}

// Checks the bindings, then sets the whole GL state the draw depends on, because that state
// persists from earlier draws. The checks sit here and not in the recording calls, since the
// pass's bindings are known only once its commands run. A failed check reports and skips this
// draw; later commands still run.
void execute_draw(DeviceState& device, PassExecution& pass, uint32_t first, uint32_t count, uint32_t first_instance,
                  uint32_t instances) {
  auto fail = [&](const std::string& problem) { device.report("draw in " + quoted(pass.label) + ": " + problem); };
  const auto& p = pass.pipeline;
  if (!p || !p->valid) return fail("no valid pipeline is set");
  if (p->target.format != pass.target->format)
    return fail(std::string("pipeline ") + quoted(p->label) + " targets " + texture_format_name(p->target.format) +
                " but the attachment is " + texture_format_name(pass.target->format));
  // glDrawArraysInstanced takes no first instance, so another value could not be passed on.
  if (first_instance != 0) return fail("a first instance other than 0 is not supported");
  // Each group the pipeline layout names must be bound; groups bound at further indices are
  // ignored.
  for (size_t i = 0; i < p->layout->layouts.size(); ++i) {
    auto found = pass.groups.find(static_cast<uint32_t>(i));
    if (found == pass.groups.end() || !found->second->valid) return fail("bind group " + std::to_string(i) + " is not set");
    if (!same_layout(*found->second->layout, *p->layout->layouts[i]))
      return fail("bind group " + std::to_string(i) + " does not match the pipeline layout");
  }
  for (size_t slot = 0; slot < p->buffers.size(); ++slot) {
    auto found = pass.vertex_buffers.find(static_cast<uint32_t>(slot));
    if (found == pass.vertex_buffers.end() || !found->second->valid)
      return fail("vertex buffer " + std::to_string(slot) + " is not set");
    const auto& layout = p->buffers[slot];
    // Per-vertex data is read from the buffer's start up to first + count, per-instance data once
    // for each instance.
    const uint64_t steps = layout.step_mode == VertexStepMode::Vertex ? first + count : instances;
    uint64_t end = 0;
    for (const auto& a : layout.attributes) end = std::max<uint64_t>(end, a.offset + 4u * vertex_format_width(a.format));
    // The last element needs room only up to the end of its furthest attribute, not a full stride.
    // Six vertices with stride 16 and attributes ending at byte 12 need 5 * 16 + 12 = 92 bytes.
    // The test for zero steps keeps the unsigned subtraction from wrapping.
    if (steps > 0 && (steps - 1) * layout.array_stride + end > found->second->size)
      return fail("vertex buffer " + quoted(found->second->label) + " is too small for the draw");
  }
  glUseProgram(p->program);
  // GL joins a texture and a sampler on one unit, so each pair the shader uses has its own unit,
  // even where two pairs share a texture.
  for (const auto& unit : p->units) {
    const auto& group = pass.groups[static_cast<uint32_t>(unit.pair.texture_group)];
    const auto& sampler_group = pass.groups[static_cast<uint32_t>(unit.pair.sampler_group)];
    const auto& view = std::get<TextureView>(group->resources.at(static_cast<uint32_t>(unit.pair.texture_binding)));
    const auto& sampler = std::get<Sampler>(sampler_group->resources.at(static_cast<uint32_t>(unit.pair.sampler_binding)));
    // Sampling a texture while drawing into it gives undefined results in GL. Program and units
    // bound so far may stay bound, as the next draw that passes its checks sets its own.
    if (view.state()->texture == pass.target) return fail("a texture is both sampled and drawn into");
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit.unit));
    glBindTexture(GL_TEXTURE_2D, view.state()->texture->name);
    // A bound sampler object overrides the texture's own filter and wrap settings.
    glBindSampler(static_cast<GLuint>(unit.unit), sampler.state()->name);
  }
  const auto& blend = p->target.blend;
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(gl_blend_factor(blend->color.src_factor), gl_blend_factor(blend->color.dst_factor),
                        gl_blend_factor(blend->alpha.src_factor), gl_blend_factor(blend->alpha.dst_factor));
    glBlendEquationSeparate(gl_blend_operation(blend->color.operation), gl_blend_operation(blend->alpha.operation));
  } else {
    glDisable(GL_BLEND);
  }
  const ColorWrite mask = p->target.write_mask;
  // This mask outlives the draw and would also limit a later clear, which is why the pass start
  // resets it.
  glColorMask(has_flag(mask, ColorWrite::Red), has_flag(mask, ColorWrite::Green), has_flag(mask, ColorWrite::Blue),
              has_flag(mask, ColorWrite::Alpha));
  if (p->primitive.cull_mode) {
    glEnable(GL_CULL_FACE);
    glCullFace(*p->primitive.cull_mode == Face::Front ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  // The vertex stage flips y, which turns the winding round.
  glFrontFace(p->primitive.front_face == FrontFace::Ccw ? GL_CW : GL_CCW);
  // Arrays left enabled by an earlier pipeline would otherwise still be read, perhaps from a
  // buffer that is too short for this draw.
  for (GLuint location = 0; location < 16; ++location) glDisableVertexAttribArray(location);
  for (size_t slot = 0; slot < p->buffers.size(); ++slot) {
    const auto& layout = p->buffers[slot];
    // glVertexAttribPointer takes its data from the buffer bound at the time of the call, so the
    // binding has to come first. Its last argument is then a byte offset into that buffer, not an
    // address.
    glBindBuffer(GL_ARRAY_BUFFER, pass.vertex_buffers[static_cast<uint32_t>(slot)]->name);
    for (const auto& a : layout.attributes) {
      glEnableVertexAttribArray(a.shader_location);
      glVertexAttribPointer(a.shader_location, vertex_format_width(a.format), GL_FLOAT, GL_FALSE,
                            static_cast<GLsizei>(layout.array_stride), reinterpret_cast<const void*>(a.offset));
      // Divisor 1 moves on once per instance, 0 once per vertex. It is set in both cases because
      // the location keeps the value of the last pipeline that used it.
      glVertexAttribDivisor(a.shader_location, layout.step_mode == VertexStepMode::Instance ? 1 : 0);
    }
  }
  glDrawArraysInstanced(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count),
                        static_cast<GLsizei>(instances));
}

}  // namespace

CommandEncoder Device::create_command_encoder(const CommandEncoderDescriptor& d) const {
  auto encoder = std::make_shared<CommandEncoderState>();
  encoder->device = state_;
  encoder->label = d.label;
  // Stays true until a refused pass or copy clears it; finish() hands the result to the command
  // buffer.
  encoder->valid = true;
  return CommandEncoder(encoder);
}

// Checks the attachment while recording and reports the first problem found. The order matters:
// the view's validity is tested before its texture is looked at.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
  auto& device = *state_->device;
  auto execution = std::make_shared<PassExecution>();
  execution->label = d.label;
  std::string problem;
  if (state_->in_pass || state_->finished) problem = "the encoder is in a pass or finished";
  else if (d.color_attachments.size() != 1) problem = "exactly one colour attachment is supported";
  else if (!d.color_attachments[0].view.valid()) problem = "invalid colour attachment";
  else if (d.color_attachments[0].resolve_target) problem = "resolve targets are not supported";
  else if (!has_flag(d.color_attachments[0].view.state()->texture->usage, TextureUsage::RenderAttachment))
    problem = "the attachment lacks RENDER_ATTACHMENT";
  else if (d.color_attachments[0].view.state()->texture->format == TextureFormat::R8Unorm)
    problem = "R8Unorm attachments are not supported";
  // Set for a refused pass as well: the caller still gets a RenderPass, and finish() is refused
  // until that has ended.
  state_->in_pass = true;
  if (!problem.empty()) {
    device.report("begin_render_pass " + quoted(d.label) + ": " + problem);
    state_->valid = false;
    return RenderPass(state_);
  }
  const auto target = d.color_attachments[0].view.state()->texture;
  const Operations ops = d.color_attachments[0].ops;
  execution->target = target;
  // The closure holds shared pointers, so the texture and the pass data live until the commands
  // are gone, even if the caller drops its handles first.
  state_->commands.push_back([execution, target, ops] {
    glBindFramebuffer(GL_FRAMEBUFFER, target->target_framebuffer());
    glViewport(0, 0, static_cast<GLsizei>(target->width), static_cast<GLsizei>(target->height));
    // A scissor left on would cut the clear as well as the draws.
    glDisable(GL_SCISSOR_TEST);
    // Without a clear value the texture keeps its contents and the pass draws over them.
    if (ops.load.clear) {
      // A clear writes every channel whatever the pipelines' write masks.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(static_cast<float>(ops.load.clear->r), static_cast<float>(ops.load.clear->g),
                   static_cast<float>(ops.load.clear->b), static_cast<float>(ops.load.clear->a));
      glClear(GL_COLOR_BUFFER_BIT);
    }
  });
  state_->current_pass = execution;
  return RenderPass(state_);
}

RenderPass::RenderPass(std::shared_ptr<CommandEncoderState> encoder) : encoder_(std::move(encoder)) {}
// A pass that goes out of scope closes itself; after an explicit end() this does nothing.
RenderPass::~RenderPass() { end(); }

// Only records the change, so it takes effect for the draws recorded after it. Whether the
// pipeline is valid is tested at the draw.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  if (!encoder_ || !encoder_->current_pass) return;
  auto pass = encoder_->current_pass;
  encoder_->commands.push_back([pass, p = pipeline.state()] { pass->pipeline = p; });
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& group) {
  if (!encoder_ || !encoder_->current_pass) return;
  auto pass = encoder_->current_pass;
  // The group stays bound at this index for the rest of the pass, or until another one replaces
  // it.
  encoder_->commands.push_back([pass, index, g = group.state()] { pass->groups[index] = g; });
}

void RenderPass::set_vertex_buffer(uint32_t slot, const Buffer& buffer) {
  if (!encoder_ || !encoder_->current_pass) return;
  auto pass = encoder_->current_pass;
  if (!buffer.valid() || !has_flag(buffer.usage(), BufferUsage::Vertex)) {
    // Nothing is recorded, so the slot keeps any buffer set earlier; if it had none, a draw that
    // needs it reports the slot as not set. The encoder itself stays valid.
    encoder_->device->report("set_vertex_buffer: " + quoted(buffer.label()) + " is not a valid vertex buffer");
    return;
  }
  encoder_->commands.push_back([pass, slot, b = buffer.state()] { pass->vertex_buffers[slot] = b; });
}

void RenderPass::draw(uint32_t first_vertex, uint32_t vertex_count, uint32_t first_instance, uint32_t instance_count) {
  if (!encoder_ || !encoder_->current_pass) return;
  // Local copies let the closure capture the pass and device by value. Using the member would
  // capture `this`, whose encoder_ is gone after end(), and holding the encoder in its own command
  // list would make a cycle that is never freed.
  auto pass = encoder_->current_pass;
  auto device = encoder_->device;
  encoder_->commands.push_back([=] {
    execute_draw(*device, *pass, first_vertex, vertex_count, first_instance, instance_count);
  });
}

// Lets the encoder take copies, new passes or finish() again. The recorded closures keep the pass
// data alive; dropping encoder_ turns later calls on this object into no-ops.
void RenderPass::end() {
  if (!encoder_) return;
  encoder_->in_pass = false;
  encoder_->current_pass.reset();
  encoder_.reset();
}

// Every check is made while recording, and a failure makes the whole encoder invalid, unlike a
// failed draw, which is only skipped.
void CommandEncoder::copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination,
                                            Extent3d size) {
  auto& device = *state_->device;
  auto fail = [&](const std::string& problem) {
    device.report("copy_texture_to_buffer: " + problem);
    state_->valid = false;
  };
  if (state_->in_pass || state_->finished) return fail("the encoder is in a pass or finished");
  if (!source.texture.valid() || !destination.buffer.valid()) return fail("invalid texture or buffer");
  const auto texture = source.texture.state();
  const auto buffer = destination.buffer.state();
  const auto format = gl_format(texture->format);
  const uint32_t row_bytes = size.width * format->bytes_per_pixel;
  const uint32_t bytes_per_row = destination.layout.bytes_per_row.value_or(0);
  if (!has_flag(texture->usage, TextureUsage::CopySrc)) return fail(quoted(texture->label) + " lacks COPY_SRC");
  if (!has_flag(buffer->usage, BufferUsage::CopyDst)) return fail(quoted(buffer->label) + " lacks COPY_DST");
  if (source.mip_level != 0 || size.depth_or_array_layers != 1 || source.origin.z != 0) return fail("only mip 0 and one layer");
  if (source.origin.x + size.width > texture->width || source.origin.y + size.height > texture->height)
    return fail("the copy reaches outside the texture");
  // A single row has no next row to step to, so its bytes_per_row may be left out. For several
  // rows, 100 pixels of 4 bytes take 400 bytes and need a bytes_per_row of at least 512.
  if (size.height > 1 && (bytes_per_row % kCopyBytesPerRowAlignment != 0 || bytes_per_row == 0))
    return fail("bytes_per_row must be a multiple of 256");
  const uint32_t pitch = bytes_per_row ? bytes_per_row : row_bytes;
  if (pitch < row_bytes) return fail("bytes_per_row is smaller than a row");
  // An empty copy succeeds without a command. Returning here also keeps `size.height - 1` below
  // from wrapping at zero.
  if (size.width == 0 || size.height == 0) return;
  // The last row needs only its pixels, not the full pitch: ten rows of 400 bytes at pitch 512
  // take 9 * 512 + 400 = 5008 bytes after the offset. The pitch is widened first so that the
  // product is computed in 64 bits.
  if (destination.layout.offset + uint64_t{pitch} * (size.height - 1) + row_bytes > buffer->size)
    return fail("the copy reaches outside the buffer");
  const uint64_t offset = destination.layout.offset;
  state_->commands.push_back([texture, buffer, source, size, pitch, offset, format = *format] {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, texture->target_framebuffer());
    // The pixels go into the buffer's shadow bytes in main memory; no GL buffer is written here.
    uint8_t* out = buffer->shadow.data() + offset;
    const auto x = static_cast<GLint>(source.origin.x);
    const auto y = static_cast<GLint>(source.origin.y);
    if (format.bytes_per_pixel == 4) {
      // GL counts the row length in pixels, so a pitch of 512 bytes becomes 128.
      glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
      glReadPixels(x, y, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA,
                   GL_UNSIGNED_BYTE, out);
      // Back to tightly packed rows, which the scratch read in the other branch relies on.
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      if (format.swap_red_blue) {
        // The read delivers red first. Swapping row by row touches only the pixels and leaves the
        // padding between rows as it was.
        for (uint32_t row = 0; row < size.height; ++row) swap_red_blue({out + uint64_t{pitch} * row, size.width * 4u});
      }
    } else {
      // One-byte pixels are read as RGBA into a scratch image, and only the red byte of each is
      // kept. In an image 3 wide, row 1, column 2 comes from byte (1 * 3 + 2) * 4 = 20 and goes to
      // pitch + 2.
      std::vector<uint8_t> rgba(static_cast<size_t>(size.width) * size.height * 4);
      glReadPixels(x, y, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba.data());
      for (uint32_t row = 0; row < size.height; ++row)
        for (uint32_t column = 0; column < size.width; ++column)
          out[uint64_t{pitch} * row + column] = rgba[(static_cast<size_t>(row) * size.width + column) * 4];
    }
  });
}

CommandBuffer CommandEncoder::finish() {
  auto buffer = std::make_shared<CommandBufferState>();
  buffer->device = state_->device;
  buffer->label = state_->label;
  if (state_->in_pass || state_->finished) {
    state_->device->report("finish " + quoted(state_->label) + ": a pass is still open or the encoder is finished");
    return CommandBuffer(buffer);
  }
  // From here on the encoder refuses new passes, copies and a second finish().
  state_->finished = true;
  // Errors met while recording travel with the buffer; those a draw finds are reported only when
  // the commands run.
  buffer->valid = state_->valid;
  buffer->commands = std::move(state_->commands);
  return CommandBuffer(buffer);
}

}  // namespace qiro::gpu
