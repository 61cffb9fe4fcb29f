/*
 * Draws a textured quad over the whole target, copies the target into a buffer and waits for the
 * map, timing that round trip as a whole. The constructor makes the textures, pipeline and buffers
 * once, so that run() only records, submits and waits; median_ms() calls run() in a loop and
 * reduces the times to one figure. The row pitch worked out at construction sets both the buffer's
 * size and the copy's layout in run(), and the two must stay in step.
 */
#pragma once
// What any frame of a given size costs at least on a GPU context: a plain
// full-screen textured blit into a target of that size and format, then a
// read-back into a map-read buffer. Benchmarks print their times against it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/gpu/command_encoder.h"
#include "platform/gpu/device.h"
#include "tests/gpu/textured_quad_shader.h"

namespace qiro::bench {

class RenderFloor {
 public:
  // The pitch is width * 4 rounded up to a multiple of 256, the row alignment WebGPU asks of
  // texture-to-buffer copies: a width of 100 gives 400, then 655 / 256 = 2, so 512, while 1920
  // gives 7680 unchanged. It counts four bytes a pixel whatever `format` is, so the format has to
  // be of that size.
  RenderFloor(const gpu::Device& device, const gpu::Queue& queue, gpu::TextureFormat format, uint32_t width,
              uint32_t height)
      : device_(device), queue_(queue), width_(width), height_(height), pitch_((width * 4 + 255) / 256 * 256) {
    target_ = device.create_texture({"floor target", {width, height, 1}, 1, 1, gpu::TextureDimension::D2, format,
                                     gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc, {}});
    target_view_ = target_.create_view();
    // A local: once the constructor returns, of the members only group_ still refers to this
    // texture, through its view.
    gpu::Texture source = device.create_texture({"floor source", {width, height, 1}, 1, 1, gpu::TextureDimension::D2,
                                                 gpu::TextureFormat::Rgba8Unorm,
                                                 gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst, {}});
    std::vector<uint8_t> pixels(size_t{width} * height * 4, 90);
    // Queue writes are free of the 256-byte row rule, so the rows here are tight at width * 4 and
    // not pitch_.
    queue.write_texture({source, 0, {}, gpu::TextureAspect::All}, pixels, {0, width * 4, height}, {width, height, 1});
    readback_ = device.create_buffer({"floor read-back", uint64_t{pitch_} * height,
                                      gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, false});

    auto texture_entry = gpu::BindGroupLayoutEntry{0, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{},
                                                   std::nullopt, std::nullopt};
    auto sampler_entry = gpu::BindGroupLayoutEntry{1, gpu::ShaderStage::Fragment, std::nullopt,
                                                   gpu::SamplerBindingLayout{}, std::nullopt};
    gpu::BindGroupLayout layout = device.create_bind_group_layout({"floor layout", {texture_entry, sampler_entry}});
    gpu::SamplerDescriptor sampler_descriptor;
    sampler_descriptor.mag_filter = gpu::FilterMode::Linear;
    sampler_descriptor.min_filter = gpu::FilterMode::Linear;
    gpu::Sampler sampler = device.create_sampler(sampler_descriptor);
    group_ = device.create_bind_group({"floor group", layout, {{0, source.create_view()}, {1, sampler}}});
    gpu::ShaderModule module = device.create_shader_module({"Floor Shader", gpu::testing::kTexturedQuadShader});
    gpu::RenderPipelineDescriptor d;
    d.label = "Floor Pipeline";
    d.layout = device.create_pipeline_layout({"Floor Pipeline Layout", {layout}});
    d.vertex = {module,
                "vs_main",
                {{16,
                  gpu::VertexStepMode::Vertex,
                  {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}}}}};
    d.fragment = gpu::FragmentState{module, "fs_main", {{format, std::nullopt, gpu::ColorWrite::All}}};
    pipeline_ = device.create_render_pipeline(d);
    // Two triangles, with x, y, u, v for each vertex. v runs against y, since clip space points up
    // and texture rows run down: the top left corner (-1, 1) takes (0, 0). The 24 floats make the
    // six vertices that run() draws.
    const float quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
    vertices_ = device.create_buffer_init(
        {"floor vertices", {reinterpret_cast<const uint8_t*>(quad), sizeof quad}, gpu::BufferUsage::Vertex});
  }

  // One blit and read-back, waited for. Made, run and dropped with the
  // device's context current (a gpu::ContextScope).
  void run() {
    gpu::CommandEncoder encoder = device_.create_command_encoder({"floor encoder"});
    {
      // The inner scope ends the pass before the copy is recorded; an encoder takes no copy while
      // a pass is open.
      gpu::RenderPass pass = encoder.begin_render_pass(
          {"Floor Pass", {{target_view_, std::nullopt, {gpu::LoadOp::clear_to({0, 0, 0, 1}), gpu::StoreOp::Store}}}});
      pass.set_pipeline(pipeline_);
      pass.set_bind_group(0, group_);
      pass.set_vertex_buffer(0, vertices_);
      pass.draw(0, 6);
    }
    encoder.copy_texture_to_buffer({target_, 0, {}, gpu::TextureAspect::All}, {readback_, {0, pitch_, height_}},
                                   {width_, height_, 1});
    queue_.submit({encoder.finish()});
    bool mapped = false;
    // The callback writes to a local by reference, so it has to fire within poll(true) below.
    // Unmapping matters for the next run: a buffer still mapped cannot be the target of a
    // submitted copy.
    readback_.map_async(gpu::MapMode::Read, [&](gpu::BufferMapResult r) { mapped = r == gpu::BufferMapResult::Success; });
    device_.poll(true);
    if (mapped) readback_.unmap();
  }

  // Median wall time of `runs` runs after three warm-up ones, in ms.
  double median_ms(int runs = 15) {
    // `runs` has to be at least 1, or there is no sample to index. An even count takes the upper
    // of the two middle values: of 4 sorted samples, index 2.
    std::vector<double> samples;
    for (int i = 0; i < 3 + runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      run();
      if (i >= 3) samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }

 private:
  gpu::Device device_;
  gpu::Queue queue_;
  uint32_t width_, height_, pitch_;
  gpu::Texture target_;
  gpu::TextureView target_view_;
  gpu::Buffer readback_;
  gpu::BindGroup group_;
  gpu::RenderPipeline pipeline_;
  gpu::Buffer vertices_;
};

}  // namespace qiro::bench
