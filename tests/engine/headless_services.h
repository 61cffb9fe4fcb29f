#pragma once
// The program's decoders and compositor, with window renderers on headless
// surfaces whose presented pictures can be read: the engine on the GPU
// without a display, for tests and benchmarks.
#include <map>
#include <memory>
#include <string>

#include "native_engine/decoder_selection.h"
#include "native_engine/gpu_engine_services.h"
#include "platform/gpu/surface.h"

namespace qiro::engine_testing {

class HeadlessServices final : public GpuCompositorServices {
 public:
  HeadlessServices(const gpu::Instance& instance, gpu::Device device, gpu::Queue queue)
      : GpuCompositorServices(instance, std::move(device), std::move(queue)) {}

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
    return compositor::create_native_renderer_on_surface(std::move(window), size, surface, instance_, device_, queue_,
                                                         window_composition());
  }

  // By window label: what each renderer presented last.
  std::map<std::string, std::shared_ptr<gpu::HeadlessSurfaceProbe>> probes;
};

}  // namespace qiro::engine_testing
