#pragma once
// The program's decoders and compositor, with window renderers on headless
// surfaces whose presented pictures can be read: the engine on the GPU
// without a display, for tests and benchmarks.
#include <map>
#include <memory>
#include <string>

#include "native_engine/bake_readback.h"
#include "native_engine/decoder_selection.h"
#include "native_engine/engine_services.h"
#include "platform/gpu/surface.h"

namespace qiro::engine_testing {

class HeadlessServices final : public EngineServices {
 public:
  HeadlessServices(const gpu::Instance& instance, gpu::Device device, gpu::Queue queue)
      : instance_(instance), device_(std::move(device)), queue_(std::move(queue)) {}

  std::unique_ptr<DecoderBackend> make_decoder(const NativeClip& clip) override {
    return choose_decoder_backend(clip, "ffmpeg");
  }
  Result<std::unique_ptr<compositor::NativeRenderer>> make_window_renderer(
      std::shared_ptr<webview::Window> window, const std::optional<webview::NativeWindowHandle>&,
      compositor::WindowSize size) override {
    gpu::HeadlessSurfaceOptions options;
    options.formats = {gpu::TextureFormat::Rgba8Unorm};
    gpu::Surface surface = instance_.create_headless_surface(options);
    probes[window->label()] = surface.headless_probe();
    return compositor::create_native_renderer_on_surface(std::move(window), size, surface, instance_, device_, queue_);
  }
  Result<std::unique_ptr<compositor::NativeRenderer>> make_bake_renderer(std::shared_ptr<webview::Window> window,
                                                                         compositor::WindowSize size) override {
    return create_bake_renderer(std::move(window), size, instance_, device_, queue_);
  }

  Result<std::vector<uint8_t>> render_bake_frame(compositor::NativeRenderer& renderer,
                                                 const compositor::FrameInputs& inputs, uint32_t width,
                                                 uint32_t height) override {
    return render_and_read_back(renderer, inputs, width, height);
  }

  void resize_surface(compositor::NativeRenderer& renderer, uint32_t width, uint32_t height) override {
    compositor::resize_surface(renderer, width, height);
  }
  Result<compositor::FrameTimings> render_frame(compositor::NativeRenderer& renderer,
                                                const compositor::FrameInputs& inputs) override {
    return compositor::render_native_frame(renderer, inputs);
  }

  // By window label: what each renderer presented last.
  std::map<std::string, std::shared_ptr<gpu::HeadlessSurfaceProbe>> probes;

 private:
  const gpu::Instance& instance_;
  gpu::Device device_;
  gpu::Queue queue_;
};

}  // namespace qiro::engine_testing
