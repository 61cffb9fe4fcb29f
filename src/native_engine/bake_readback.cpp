/*
 * Draws one output into an offscreen texture and brings its pixels to the CPU as RGBA. The texture
 * is copied into a mappable buffer with padded rows, and from there row by row into a tightly
 * packed vector, swapping red and blue when the surface format is BGRA. The buffers live in the
 * renderer's readback slots, which are used in turn and kept between frames.
 */
#include "native_engine/bake_readback.h"

#include <cstring>
#include <optional>

#include "platform/gpu/command_encoder.h"
#include "platform/gpu/surface.h"

namespace qiro {

// A width of 100 needs 400 bytes and gets 512; a width of 64 needs exactly 256 and stays there.
// Holds as long as width * 4 + 255 fits in 32 bits.
uint32_t padded_row_bytes(uint32_t width) { return (width * 4 + 255) / 256 * 256; }

namespace {

// Copies a row of BGRA pixels as RGBA in one pass, a pixel a word, which the
// compiler turns into vector shuffles.
void swap_red_and_blue(const uint8_t* in, uint8_t* out, uint32_t pixels) {
  // On a little-endian machine the bytes 10 20 30 FF load as 0xFF302010. Green and alpha stay, the
  // outer colours trade places, and 0xFF102030 is stored as 30 20 10 FF. memcpy keeps the word
  // access valid at any alignment.
  for (uint32_t i = 0; i < pixels; ++i) {
    uint32_t pixel;
    std::memcpy(&pixel, in + 4 * i, 4);
    pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
    std::memcpy(out + 4 * i, &pixel, 4);
  }
}

}  // namespace

Result<std::unique_ptr<compositor::NativeRenderer>> create_bake_renderer(std::shared_ptr<webview::Window> window,
                                                                         compositor::WindowSize size,
                                                                         const gpu::Instance& instance,
                                                                         const gpu::Device& device,
                                                                         const gpu::Queue& queue) {
  gpu::HeadlessSurfaceOptions options;
  options.formats = {gpu::TextureFormat::Bgra8Unorm, gpu::TextureFormat::Rgba8Unorm};
  return compositor::create_native_renderer_on_surface(std::move(window), size,
                                                       instance.create_headless_surface(options), instance, device,
                                                       queue);
}

Result<std::vector<uint8_t>> render_and_read_back(compositor::NativeRenderer& renderer,
                                                  const compositor::FrameInputs& inputs, uint32_t width,
                                                  uint32_t height) {
  gpu::ContextScope scope(renderer.device);
  const gpu::TextureFormat format = renderer.surface_configuration.format;
  // Drawn to first and then copied from, hence the two usages.
  gpu::Texture target = renderer.device.create_texture(
      {"native-bake-offscreen-target", {width, height, 1}, 1, 1, gpu::TextureDimension::D2, format,
       gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc, {}});
  // The caller's inputs are const, so the target and the cleared `late` go into a copy.
  compositor::FrameInputs targeted = inputs;
  targeted.late = false;
  targeted.bake_target = compositor::BakeTarget{target, width, height};
  if (auto rendered = compositor::render_native_frame(renderer, targeted); !rendered) {
    return make_error(rendered.error());
  }

  const uint32_t padded = padded_row_bytes(width);
  // Widened before multiplying, so the product is not cut to 32 bits.
  const uint64_t buffer_size = uint64_t{padded} * height;
  // The counter walks through the slots round robin. A slot's buffer is replaced only when the
  // size differs, so frames of one size allocate nothing once each slot is filled.
  std::optional<compositor::ReadbackSlot>& slot =
      renderer.readback_slots[renderer.readback_slot_counter++ % renderer.readback_slots.size()];
  if (!slot || slot->size != buffer_size) {
    slot = compositor::ReadbackSlot{
        renderer.device.create_buffer(
            {"native-bake-readback", buffer_size, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, false}),
        buffer_size};
  }
  gpu::CommandEncoder encoder = renderer.device.create_command_encoder({"native-bake-readback-copy"});
  encoder.copy_texture_to_buffer({target, 0, {}, gpu::TextureAspect::All}, {slot->buffer, {0, padded, height}},
                                 {width, height, 1});
  renderer.queue.submit({encoder.finish()});

  std::optional<gpu::BufferMapResult> outcome;
  // The callback writes to a local by reference and is expected to run inside the waiting poll
  // below, so the poll must stay in this function.
  slot->buffer.map_async(gpu::MapMode::Read, [&outcome](gpu::BufferMapResult result) { outcome = result; });
  renderer.device.poll(true);
  if (!outcome) return make_error("native bake readback callback failed: the mapping callback never ran");
  if (*outcome != gpu::BufferMapResult::Success) {
    return make_error("native bake readback failed: " + renderer.device.validation_report().last_message);
  }

  // Valid only until unmap. The two sides step differently: at width 100, rows start every 512
  // bytes in the buffer and every 400 in the result.
  const std::span<const uint8_t> mapped = slot->buffer.mapped_range();
  const size_t row_bytes = size_t{width} * 4;
  std::vector<uint8_t> rgba(row_bytes * height);
  for (uint32_t row = 0; row < height; ++row) {
    uint8_t* out = rgba.data() + row * row_bytes;
    const uint8_t* in = mapped.data() + uint64_t{row} * padded;
    if (format == gpu::TextureFormat::Bgra8Unorm) {
      swap_red_and_blue(in, out, width);
    } else {
      std::memcpy(out, in, row_bytes);
    }
  }
  // The slot will be a copy destination again, which a mapped buffer cannot be.
  slot->buffer.unmap();
  return rgba;
}

}  // namespace qiro
