/*
 * Uploads bytes into textures and buffers and runs recorded command buffers, directly on the
 * current GL context instead of queueing the work. Each method first asks the device whether its
 * context is current and returns if not. Problems are reported on the device, and a refused write
 * leaves its destination untouched. Buffer writes go either to a GL buffer or to bytes in main
 * memory, depending on how the buffer was created.
 */
#include <cstring>

#include "platform/gpu/internal/state.h"

namespace qiro::gpu {

void Queue::write_texture(const ImageCopyTexture& destination, std::span<const uint8_t> data,
                          const ImageDataLayout& layout, Extent3d size) const {
  auto fail = [&](const std::string& problem) {
    state_->report("write_texture '" + destination.texture.label() + "': " + problem);
  };
  if (!state_->require_current("write_texture")) return;
  if (!destination.texture.valid()) return fail("invalid texture");
  const auto& texture = *destination.texture.state();
  // The dereference relies on create_texture, which marks a texture valid only if gl_format knows
  // its format.
  const auto format = *gl_format(texture.format);
  if (!has_flag(texture.usage, TextureUsage::CopyDst)) return fail("the texture lacks COPY_DST");
  if (destination.mip_level != 0 || size.depth_or_array_layers != 1 || destination.origin.z != 0)
    return fail("only mip 0 and one layer");
  if (destination.origin.x + size.width > texture.width || destination.origin.y + size.height > texture.height)
    return fail("the write reaches outside the texture");
  // An empty write succeeds without effect. It must leave before the size check below, where a
  // height of 0 would make height - 1 wrap around.
  if (size.width == 0 || size.height == 0) return;
  const uint32_t row_bytes = size.width * format.bytes_per_pixel;
  if (!layout.bytes_per_row && size.height > 1) return fail("bytes_per_row is required for several rows");
  // A single row may omit the pitch. It has to be a whole number of pixels because GL takes the
  // row length in pixels.
  const uint32_t pitch = layout.bytes_per_row.value_or(row_bytes);
  if (pitch < row_bytes || pitch % format.bytes_per_pixel != 0) return fail("bytes_per_row does not fit the rows");
  // The last row needs no padding after it. Two rows of 3 four-byte pixels at a pitch of 256 need
  // 256 * 1 + 12 = 268 bytes after the offset, not 512.
  if (layout.offset + uint64_t{pitch} * (size.height - 1) + row_bytes > data.size())
    return fail("the data is shorter than the rows it should hold");
  const uint8_t* source = data.data() + layout.offset;
  std::vector<uint8_t> swapped;
  if (format.swap_red_blue) {
    // The caller's bytes are read-only, so the swap works on a copy. The copy keeps the pitch,
    // which lets the same row length serve both cases; padding between rows is not swapped.
    swapped.assign(source, source + uint64_t{pitch} * (size.height - 1) + row_bytes);
    for (uint32_t row = 0; row < size.height; ++row) swap_red_blue({swapped.data() + uint64_t{pitch} * row, row_bytes});
    source = swapped.data();
  }
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // GL's default alignment of 4 would expect padding after rows such as 3 one-byte pixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / format.bytes_per_pixel));
  // Row 0 of the data goes to GL row 0, which every pass and read-back treats as the top.
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(destination.origin.x), static_cast<GLint>(destination.origin.y),
                  static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                  format.bytes_per_pixel == 1 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, source);
  // The row length is context state and would skew later uploads that assume tightly packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void Queue::write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data) const {
  if (!state_->require_current("write_buffer")) return;
  if (!buffer.valid() || !has_flag(buffer.usage(), BufferUsage::CopyDst) || offset + data.size() > buffer.size()) {
    state_->report("write_buffer '" + buffer.label() + "': invalid buffer, usage or range");
    return;
  }
  auto& state = *buffer.state();
  // Only buffers created with Vertex usage have a GL name; the bytes of the others live in shadow.
  if (state.name) {
    glBindBuffer(GL_ARRAY_BUFFER, state.name);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()), data.data());
  } else {
    std::memcpy(state.shadow.data() + offset, data.data(), data.size());
  }
}

// Buffers run in list order. An invalid one is reported and skipped, and those after it still run.
void Queue::submit(std::vector<CommandBuffer> command_buffers) const {
  if (!state_->require_current("submit")) return;
  for (auto& buffer : command_buffers) {
    if (!buffer.valid()) {
      state_->report("submit: invalid command buffer '" + buffer.label() + "'");
      continue;
    }
    // Taking the commands out and clearing valid first means that the same buffer listed twice
    // runs once and is reported the second time. What the commands captured is let go at the end
    // of each turn.
    auto commands = std::move(buffer.state()->commands);
    buffer.state()->valid = false;  // a command buffer runs once
    for (auto& command : commands) command();
  }
  // Unbinds the last pass's target so that later GL calls do not draw into it. The flush starts
  // the work without waiting for it to finish.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFlush();
}

}  // namespace qiro::gpu
