// Frame render time of one 1920 x 1080 output, split into upload, composite,
// warp and read-back, against the floor of a plain full-screen textured blit
// plus read-back of the same size on the same context. Measures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native_engine/compositor/clip_textures.h"
#include "native_engine/compositor/frame_render.h"
#include "platform/gpu/command_encoder.h"
#include "platform/gpu/device.h"
#include "tests/compositor/stub_window.h"
#include "tests/gpu/textured_quad_shader.h"

namespace qiro::compositor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr int kWarmupFrames = 3;
constexpr int kMeasuredFrames = 15;

NativeQuad rect_quad(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

NativeBlendEdge feathered_edge(double length) {
  NativeBlendEdge edge;
  edge.enabled = true;
  edge.topLength = length;
  edge.bottomLength = length;
  edge.gamma = 2.2;
  return edge;
}

DecodedFrame solid_frame(uint8_t y, uint8_t u, uint8_t v) {
  const size_t luma = size_t{kWidth} * kHeight, chroma = size_t{kWidth / 2} * (kHeight / 2);
  auto bytes = FrameBytes::allocate(luma + 2 * chroma);
  std::fill_n(bytes->data(), luma, y);
  std::fill_n(bytes->data() + luma, chroma, u);
  std::fill_n(bytes->data() + luma + chroma, chroma, v);
  return bytes;
}

// One 1920 x 1080 sequence of full-size clips, shown by side-by-side
// surfaces whose shared edges overlap and blend.
struct Scene {
  std::vector<NativeSequence> sequences{{"seq", kWidth, kHeight, kWidth, kHeight}};
  std::vector<NativeSurface> surfaces;
  NativeOutput output;
  std::vector<NativeClip> clips;
  ClipFrames frames;
  std::vector<NativeClip> no_clips;
  std::string fallback = "seq";

  Scene(int clip_count, int surface_count) {
    const double aspect = double(kWidth) / kHeight;
    const double overlap = surface_count > 1 ? 0.1 : 0.0;
    const double slot = (1.0 + overlap * (surface_count - 1)) / surface_count;
    for (int i = 0; i < surface_count; ++i) {
      const double u0 = i * (slot - overlap), u1 = u0 + slot;
      NativeSurface surface;
      surface.id = "surface-" + std::to_string(i);
      surface.sourceSequenceId = "seq";
      surface.sourceUv = rect_quad(u0, 0, u1, 1);
      surface.outputTransform = rect_quad(u0 * aspect, 0, u1 * aspect, 1);
      surface.enabled = true;
      surface.blend.enabled = true;
      surface.blend.gamma = 2.2;
      const double feather = surface_count > 1 ? overlap / slot : 0.1;
      surface.blend.left = feathered_edge(feather);
      surface.blend.right = feathered_edge(feather);
      surface.blend.top = feathered_edge(0.05);
      surface.blend.bottom = feathered_edge(0.05);
      surfaces.push_back(surface);
    }
    output.id = "output";
    output.aspectRatio = aspect;
    output.transform = rect_quad(0, 0, aspect, 1);
    output.enabled = true;
    output.blend.gamma = 2.2;
    for (int i = 0; i < clip_count; ++i) {
      NativeClip clip;
      clip.id = "clip-" + std::to_string(i);
      clip.sequenceId = "seq";
      clip.isVideo = true;
      clip.width = kWidth;
      clip.height = kHeight;
      clip.fps = 30;
      clip.opacity = i == 0 ? 1.0f : 0.5f;
      clip.transform = rect_quad(0, 0, aspect, 1);
      clips.push_back(clip);
    }
  }

  // Fresh bytes for every clip, as a decoder hands out a new frame.
  void next_frames(int frame) {
    for (size_t i = 0; i < clips.size(); ++i) {
      const uint8_t shade = static_cast<uint8_t>(40 + (frame * 7 + i * 13) % 180);
      frames[clips[i].id] = ClipFrame{clips[i], solid_frame(shade, 128, 128), true};
    }
  }

  void mark_unchanged() {
    for (auto& [id, frame] : frames) frame.changed = false;
  }

  FrameInputs inputs(const BakeTarget& target, bool with_clips) const {
    return FrameInputs{with_clips ? clips : no_clips, frames, false, output, surfaces, sequences, fallback,
                       {kWidth, kHeight}, target};
  }
};

// Copies the target into a map-read buffer and waits for the mapping.
class Readback {
 public:
  Readback(const gpu::Device& device, const gpu::Queue& queue) : device_(device), queue_(queue) {
    buffer_ = device.create_buffer({"bench read-back", uint64_t{kPitch} * kHeight,
                                    gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, false});
  }

  void run(const gpu::Texture& texture) {
    gpu::CommandEncoder encoder = device_.create_command_encoder({"bench read-back encoder"});
    encoder.copy_texture_to_buffer({texture, 0, {}, gpu::TextureAspect::All}, {buffer_, {0, kPitch, kHeight}},
                                   {kWidth, kHeight, 1});
    queue_.submit({encoder.finish()});
    bool mapped = false;
    buffer_.map_async(gpu::MapMode::Read, [&](gpu::BufferMapResult r) { mapped = r == gpu::BufferMapResult::Success; });
    device_.poll(true);
    if (mapped) {
      checksum_ += buffer_.mapped_range()[kPitch * (kHeight / 2) + kWidth * 2];
      buffer_.unmap();
    }
  }

  uint64_t checksum() const { return checksum_; }

 private:
  static constexpr uint32_t kPitch = kWidth * 4;  // already a multiple of 256
  gpu::Device device_;
  gpu::Queue queue_;
  gpu::Buffer buffer_;
  uint64_t checksum_ = 0;
};

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median of the measured frames after the warm-up ones.
double median_ms(const std::function<void(int)>& frame) {
  std::vector<double> samples;
  for (int i = 0; i < kWarmupFrames + kMeasuredFrames; ++i) {
    const auto start = Clock::now();
    frame(i);
    if (i >= kWarmupFrames) samples.push_back(milliseconds_since(start));
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

gpu::Texture make_target(const gpu::Device& device, gpu::TextureFormat format) {
  return device.create_texture({"bench target", {kWidth, kHeight, 1}, 1, 1, gpu::TextureDimension::D2, format,
                                gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc, {}});
}

double floor_ms(const gpu::Device& device, const gpu::Queue& queue, gpu::TextureFormat format, Readback& readback) {
  gpu::Texture source = device.create_texture({"blit source", {kWidth, kHeight, 1}, 1, 1, gpu::TextureDimension::D2,
                                               gpu::TextureFormat::Rgba8Unorm,
                                               gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst, {}});
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4, 90);
  queue.write_texture({source, 0, {}, gpu::TextureAspect::All}, pixels, {0, kWidth * 4, kHeight}, {kWidth, kHeight, 1});
  gpu::Texture target = make_target(device, format);
  gpu::TextureView source_view = source.create_view(), target_view = target.create_view();

  auto texture_entry = gpu::BindGroupLayoutEntry{0, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{},
                                                 std::nullopt, std::nullopt};
  auto sampler_entry = gpu::BindGroupLayoutEntry{1, gpu::ShaderStage::Fragment, std::nullopt,
                                                 gpu::SamplerBindingLayout{}, std::nullopt};
  gpu::BindGroupLayout group_layout = device.create_bind_group_layout({"blit layout", {texture_entry, sampler_entry}});
  gpu::SamplerDescriptor sampler_descriptor;
  sampler_descriptor.mag_filter = gpu::FilterMode::Linear;
  sampler_descriptor.min_filter = gpu::FilterMode::Linear;
  gpu::Sampler sampler = device.create_sampler(sampler_descriptor);
  gpu::BindGroup group = device.create_bind_group({"blit group", group_layout, {{0, source_view}, {1, sampler}}});
  gpu::ShaderModule module = device.create_shader_module({"Blit Shader", gpu::testing::kTexturedQuadShader});
  gpu::RenderPipelineDescriptor d;
  d.label = "Blit Pipeline";
  d.layout = device.create_pipeline_layout({"Blit Pipeline Layout", {group_layout}});
  d.vertex = {module,
              "vs_main",
              {{16,
                gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}}}}};
  d.fragment = gpu::FragmentState{module, "fs_main", {{format, std::nullopt, gpu::ColorWrite::All}}};
  gpu::RenderPipeline pipeline = device.create_render_pipeline(d);
  const float quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
  gpu::Buffer vertices = device.create_buffer_init(
      {"blit vertices", {reinterpret_cast<const uint8_t*>(quad), sizeof quad}, gpu::BufferUsage::Vertex});

  return median_ms([&](int) {
    gpu::CommandEncoder encoder = device.create_command_encoder({"blit encoder"});
    {
      gpu::RenderPass pass = encoder.begin_render_pass(
          {"Blit Pass", {{target_view, std::nullopt, {gpu::LoadOp::clear_to({0, 0, 0, 1}), gpu::StoreOp::Store}}}});
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, vertices);
      pass.draw(0, 6);
    }
    queue.submit({encoder.finish()});
    readback.run(target);
  });
}

struct Split {
  double frame = 0, upload = 0, composite = 0, warp = 0, readback = 0;
};

Split measure(NativeRenderer& renderer, Scene& scene, const BakeTarget& target, Readback& readback) {
  auto render = [&](bool with_clips) {
    auto result = render_native_frame(renderer, scene.inputs(target, with_clips));
    if (!result.ok()) std::fprintf(stderr, "frame failed: %s\n", result.error().c_str());
  };
  Split split;
  // A whole frame as the engine runs it: new decoded frames, render, read back.
  split.frame = median_ms([&](int i) {
    scene.next_frames(i);
    render(true);
    readback.run(target.texture);
  });
  split.upload = median_ms([&](int i) {
    scene.next_frames(1000 + i);
    upload_clip_textures(renderer, scene.clips, scene.frames, false);
    renderer.device.poll(true);
  });
  scene.mark_unchanged();
  const double composite_and_warp = median_ms([&](int) {
    render(true);
    renderer.device.poll(true);
  });
  // Without active clips the sequence pass only clears: the rest is the warp.
  split.warp = median_ms([&](int) {
    render(false);
    renderer.device.poll(true);
  });
  split.composite = std::max(0.0, composite_and_warp - split.warp);
  split.readback = median_ms([&](int) { readback.run(target.texture); });
  return split;
}

int run() {
  auto instance = gpu::Instance::create({});
  if (!instance.ok()) return std::fprintf(stderr, "no GPU instance: %s\n", instance.error().c_str()), 1;
  auto adapter = instance->request_adapter({gpu::PowerPreference::HighPerformance, false, nullptr});
  if (!adapter) return std::fprintf(stderr, "no adapter\n"), 1;
  auto pair = adapter->request_device({"bench device"});
  if (!pair.ok()) return std::fprintf(stderr, "no device: %s\n", pair.error().c_str()), 1;
  const gpu::Device device = pair->first;
  const gpu::Queue queue = pair->second;
  gpu::ContextScope scope(device);

  auto window = std::make_shared<testing::StubWindow>("projection-output-bench", 1, webview::PhysicalSize{kWidth, kHeight});
  auto created = create_native_renderer_on_surface(window, {kWidth, kHeight}, instance->create_headless_surface({}),
                                                   *instance, device, queue);
  if (!created.ok()) return std::fprintf(stderr, "no renderer: %s\n", created.error().c_str()), 1;
  NativeRenderer& renderer = *created.value();
  const gpu::TextureFormat format = renderer.surface_configuration.format;
  const BakeTarget target{make_target(device, format), kWidth, kHeight};
  Readback readback(device, queue);

  const double floor = floor_ms(device, queue, format, readback);
  std::printf("output %ux%u, median of %d frames after %d warm-up, times in ms\n", kWidth, kHeight, kMeasuredFrames,
              kWarmupFrames);
  std::printf("floor (full-screen textured blit + read-back): %.2f\n\n", floor);
  std::printf("%5s %8s %8s %8s %9s %8s %9s %8s\n", "clips", "surfaces", "frame", "upload", "composite", "warp",
              "read-back", "ratio");
  for (int clips : {1, 4, 8}) {
    for (int surfaces = 1; surfaces <= 4; ++surfaces) {
      Scene scene(clips, surfaces);
      const Split s = measure(renderer, scene, target, readback);
      std::printf("%5d %8d %8.2f %8.2f %9.2f %8.2f %9.2f %7.2fx\n", clips, surfaces, s.frame, s.upload, s.composite,
                  s.warp, s.readback, s.frame / floor);
    }
  }
  const auto report = device.validation_report();
  std::printf("\nvalidation errors: %llu (read-back checksum %llu)\n", static_cast<unsigned long long>(report.count),
              static_cast<unsigned long long>(readback.checksum()));
  return 0;
}

}  // namespace
}  // namespace qiro::compositor

int main() { return qiro::compositor::run(); }
