/*
 * Holds the layer's format tables: names, GL storage and vertex widths. Bgra formats share GL
 * storage with their Rgba twins and differ by a flag that tells callers to run swap_red_blue on
 * the bytes.
 */
#include <string_view>

#include "platform/gpu/internal/state.h"

namespace qiro::gpu {

const char* texture_format_name(TextureFormat format) {
  switch (format) {
#define QIRO_GPU_NAME_CASE(name) \
  case TextureFormat::name:      \
    return #name;
    QIRO_GPU_TEXTURE_FORMATS(QIRO_GPU_NAME_CASE)
#undef QIRO_GPU_NAME_CASE
  }
  return "?";
}

bool is_srgb_format(TextureFormat format) {
  // Goes by the enumerator's spelling, so an sRGB format must keep the Srgb suffix to be
  // recognised.
  return std::string_view(texture_format_name(format)).ends_with("Srgb");
}

const char* surface_error_name(SurfaceError error) {
  switch (error) {
    case SurfaceError::Timeout: return "Timeout";
    case SurfaceError::Outdated: return "Outdated";
    case SurfaceError::Lost: return "Lost";
    case SurfaceError::OutOfMemory: return "OutOfMemory";
  }
  return "?";
}

std::optional<GlFormat> gl_format(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm: return GlFormat{GL_R8, 1, false};
    case TextureFormat::Rgba8Unorm: return GlFormat{GL_RGBA8, 4, false};
    case TextureFormat::Rgba8UnormSrgb: return GlFormat{GL_SRGB8_ALPHA8, 4, false};
    case TextureFormat::Bgra8Unorm: return GlFormat{GL_RGBA8, 4, true};
    case TextureFormat::Bgra8UnormSrgb: return GlFormat{GL_SRGB8_ALPHA8, 4, true};
    // Formats without a GL mapping give nullopt, so check before dereferencing.
    default: return std::nullopt;
  }
}

int vertex_format_width(VertexFormat format) {
  switch (format) {
    case VertexFormat::Float32: return 1;
    case VertexFormat::Float32x2: return 2;
    case VertexFormat::Float32x3: return 3;
    case VertexFormat::Float32x4: return 4;
  }
  return 0;
}

void swap_red_blue(std::span<uint8_t> pixels) {
  // The bound skips a trailing partial pixel: of 10 bytes, the pixels at 0 and 4 are swapped and
  // the last two bytes stay.
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace qiro::gpu
