/*
 * Supplies the plain value types with which the GPU layer describes its resources, pipelines and
 * passes. Bit flags are scoped enums that are combined with operator| and tested with has_flag.
 * The descriptors are aggregates whose member initialisers form a working default or a neutral
 * one, so a caller sets just the fields that differ. An empty std::optional stands for a feature
 * that is switched off or a value that was not given. Nothing here calls a graphics API or owns a
 * GPU object.
 */
#pragma once
// Enumerations, flags and descriptor records of the WebGPU model, as far as
// this program uses them. Names follow WebGPU.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qiro::gpu {

// Formats the layer can create are R8Unorm, Rgba8Unorm, Rgba8UnormSrgb,
// Bgra8Unorm and Bgra8UnormSrgb; the others exist so that capability lists and
// format choices can name them.
#define QIRO_GPU_TEXTURE_FORMATS(X)                                                              \
  X(R8Unorm) X(Rgba8Unorm) X(Rgba8UnormSrgb) X(Bgra8Unorm) X(Bgra8UnormSrgb) X(Rgba16Float)       \
  X(Rgb10a2Unorm) X(Bc1RgbaUnorm) X(Bc1RgbaUnormSrgb) X(Bc2RgbaUnorm) X(Bc2RgbaUnormSrgb)         \
  X(Bc3RgbaUnorm) X(Bc3RgbaUnormSrgb) X(Bc7RgbaUnorm) X(Bc7RgbaUnormSrgb) X(Etc2Rgb8Unorm)        \
  X(Etc2Rgb8UnormSrgb) X(Etc2Rgb8A1Unorm) X(Etc2Rgb8A1UnormSrgb) X(Etc2Rgba8Unorm)                \
  X(Etc2Rgba8UnormSrgb) X(Astc4x4Unorm) X(Astc4x4UnormSrgb) X(Astc5x4Unorm) X(Astc5x4UnormSrgb)   \
  X(Astc5x5Unorm) X(Astc5x5UnormSrgb) X(Astc6x5Unorm) X(Astc6x5UnormSrgb) X(Astc6x6Unorm)         \
  X(Astc6x6UnormSrgb) X(Astc8x5Unorm) X(Astc8x5UnormSrgb) X(Astc8x6Unorm) X(Astc8x6UnormSrgb)     \
  X(Astc8x8Unorm) X(Astc8x8UnormSrgb) X(Astc10x5Unorm) X(Astc10x5UnormSrgb) X(Astc10x6Unorm)      \
  X(Astc10x6UnormSrgb) X(Astc10x8Unorm) X(Astc10x8UnormSrgb) X(Astc10x10Unorm)                    \
  X(Astc10x10UnormSrgb) X(Astc12x10Unorm) X(Astc12x10UnormSrgb) X(Astc12x12Unorm)                 \
  X(Astc12x12UnormSrgb)

// The enumerators come from the list macro above, so their numeric values follow its order,
// starting with R8Unorm at 0. The list macro stays defined after this header, so other code can
// expand it with a different X and keep pace with the enum.
enum class TextureFormat {
#define QIRO_GPU_ENUM_ENTRY(name) name,
  QIRO_GPU_TEXTURE_FORMATS(QIRO_GPU_ENUM_ENTRY)
#undef QIRO_GPU_ENUM_ENTRY
};

const char* texture_format_name(TextureFormat format);
bool is_srgb_format(TextureFormat format);

// Each usage is a bit of its own, so usages add up: CopySrc | TextureBinding is 1 | 4 = 5.
enum class TextureUsage : uint32_t {
  None = 0,
  CopySrc = 1,
  CopyDst = 2,
  TextureBinding = 4,
  StorageBinding = 8,
  RenderAttachment = 16,
};
// The bits are numbered independently of TextureUsage: CopySrc is 4 here and 1 there. Values must
// not be carried from one enum to the other through an integer.
enum class BufferUsage : uint32_t {
  None = 0,
  MapRead = 1,
  MapWrite = 2,
  CopySrc = 4,
  CopyDst = 8,
  Index = 16,
  Vertex = 32,
  Uniform = 64,
};
enum class ShaderStage : uint32_t { None = 0, Vertex = 1, Fragment = 2 };
// All is the sum of the four channel bits, 1 + 2 + 4 + 8 = 15, and has to grow with them.
enum class ColorWrite : uint32_t { None = 0, Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };

// Both operands deduce the same E, so mixing flags of two enums does not compile. The template is
// not restricted to flag enums, though: for an ordinary enum it would produce a value that may
// match no enumerator or the wrong one.
template <class E>
constexpr E operator|(E a, E b) {
  return static_cast<E>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
// True when all bits of flag are present, not just some. With set = 5, flag 4 gives 5 & 4 = 4 and
// passes, while flag 6 gives 5 & 6 = 4 and fails. A flag of None passes for every set.
template <class E>
constexpr bool has_flag(E set, E flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

enum class PowerPreference { None, LowPower, HighPerformance };
enum class PresentMode { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };
enum class CompositeAlphaMode { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

// What acquiring a surface texture can run into instead of a texture.
enum class SurfaceError { Timeout, Outdated, Lost, OutOfMemory };
const char* surface_error_name(SurfaceError error);

// Sizes default to 1 rather than 0, so {256, 128} describes a single 256 by 128 layer.
struct Extent3d {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth_or_array_layers = 1;
};
struct Origin3d {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
};

enum class TextureDimension { D1, D2, D3 };
enum class TextureViewDimension { D1, D2, D2Array, Cube, CubeArray, D3 };
enum class TextureAspect { All, StencilOnly, DepthOnly };

struct TextureDescriptor {
  std::string label;
  Extent3d size;
  uint32_t mip_level_count = 1;
  uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  // No usage is implied: a texture described without setting this field asks for no use at all.
  TextureUsage usage = TextureUsage::None;
  // Further formats in which views may read the texture, as when an sRGB view is wanted on a Unorm
  // texture.
  std::vector<TextureFormat> view_formats;
};

enum class AddressMode { ClampToEdge, Repeat, MirrorRepeat, ClampToBorder };
enum class FilterMode { Nearest, Linear };
enum class CompareFunction { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct SamplerDescriptor {
  std::string label;
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  // Setting this makes a comparison sampler, which pairs with SamplerBindingType::Comparison;
  // empty means ordinary sampling.
  std::optional<CompareFunction> compare;
  // A value of 1 means no anisotropic filtering.
  uint16_t anisotropy_clamp = 1;
  std::optional<std::array<float, 4>> border_color;
};

enum class TextureSampleType { FloatFilterable, FloatUnfilterable, Depth, Sint, Uint };
enum class SamplerBindingType { Filtering, NonFiltering, Comparison };

struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::FloatFilterable;
  TextureViewDimension view_dimension = TextureViewDimension::D2;
  bool multisampled = false;
};
struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  ShaderStage visibility = ShaderStage::Fragment;
  std::optional<TextureBindingLayout> texture;  // exactly one of texture and sampler
  std::optional<SamplerBindingLayout> sampler;
  std::optional<uint32_t> count;
};

enum class VertexFormat { Float32, Float32x2, Float32x3, Float32x4 };
enum class VertexStepMode { Vertex, Instance };

// Offsets and strides are in bytes. A Float32x2 at offset 0 followed by a Float32x4 at offset 8
// needs an array_stride of 8 + 16 = 24.
struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32;
  uint64_t offset = 0;
  uint32_t shader_location = 0;
};
struct VertexBufferLayout {
  uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
};

enum class BlendFactor {
  Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst, DstAlpha,
  OneMinusDstAlpha, SrcAlphaSaturated, Constant, OneMinusConstant
};
enum class BlendOperation { Add, Subtract, ReverseSubtract, Min, Max };

// The defaults compute src * 1 + dst * 0, so the source simply replaces the target.
struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
};
struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
  // Computes src + dst * (1 - src alpha) for colour and alpha alike, which is right only if the
  // shader output already has its colour multiplied by alpha. Half-transparent red (0.5, 0, 0,
  // 0.5) over opaque white gives (1, 0.5, 0.5, 1).
  static BlendState premultiplied_alpha_blending() {
    const BlendComponent over{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
    return {over, over};
  }
};
struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  ColorWrite write_mask = ColorWrite::All;
};

enum class PrimitiveTopology { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class IndexFormat { Uint16, Uint32 };
enum class FrontFace { Ccw, Cw };
enum class Face { Front, Back };
enum class PolygonMode { Fill, Line, Point };

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  // Concerns the strip topologies, where the index format decides which index value restarts the
  // strip.
  std::optional<IndexFormat> strip_index_format;
  FrontFace front_face = FrontFace::Ccw;
  // Empty means that neither face is culled.
  std::optional<Face> cull_mode;
  PolygonMode polygon_mode = PolygonMode::Fill;
  bool unclipped_depth = false;
  bool conservative = false;
};
struct MultisampleState {
  uint32_t count = 1;
  // All bits set, so no sample is masked out whatever the sample count.
  uint64_t mask = ~uint64_t{0};
  bool alpha_to_coverage_enabled = false;
};

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};
enum class StoreOp { Store, Discard };

// Load the target's contents, or clear it first.
struct LoadOp {
  // Empty means load, so a default-constructed LoadOp keeps the target's contents.
  std::optional<Color> clear;
  static LoadOp load() { return {}; }
  static LoadOp clear_to(Color color) { return {color}; }
};
struct Operations {
  LoadOp load;
  StoreOp store = StoreOp::Store;
};

struct ImageDataLayout {
  // Byte position of the first row. The two pitches below may stay empty when the copy is small
  // enough not to need them: one row, or one layer.
  uint64_t offset = 0;
  std::optional<uint32_t> bytes_per_row;
  std::optional<uint32_t> rows_per_image;
};

// Row pitch that copy_texture_to_buffer requires.
constexpr uint32_t kCopyBytesPerRowAlignment = 256;

struct SurfaceConfiguration {
  TextureUsage usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Bgra8Unorm;
  uint32_t width = 1;
  uint32_t height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  uint32_t desired_maximum_frame_latency = 2;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Opaque;
  std::vector<TextureFormat> view_formats;
  // Compares member by member, including the order of view_formats, and takes in any field added
  // later.
  bool operator==(const SurfaceConfiguration&) const = default;
};

struct SurfaceCapabilities {
  // The lists start out empty, so code that picks a first entry has to check for one.
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
  TextureUsage usages = TextureUsage::RenderAttachment;
};

}  // namespace qiro::gpu
