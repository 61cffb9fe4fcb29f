/*
 * Builds the engine on one GPU device and supplies its decoders and renderers.
 * create_native_engine gets the instance, adapter and device in that order, stops at the first
 * that fails, and moves them into a GpuEngineServices that the new engine owns. From then on the
 * services pass that same instance, device and queue to each renderer they make, and forward
 * drawing and resizing to the compositor.
 */
#include "native_engine/gpu_engine_services.h"

#include "system_commands/system_commands.h"
#include "native_engine/bake_readback.h"
#include "native_engine/decoder_selection.h"

namespace qiro {
namespace {

class GpuEngineServices final : public GpuCompositorServices {
 public:
  GpuEngineServices(gpu::Instance instance, gpu::Device device, gpu::Queue queue, std::filesystem::path ffmpeg)
      : GpuCompositorServices(std::move(instance), std::move(device), std::move(queue)), ffmpeg_(std::move(ffmpeg)) {}

  // The ffmpeg path is kept as a member because it is needed again for each clip opened.
  std::unique_ptr<DecoderBackend> make_decoder(const NativeClip& clip) override {
    return open_decoder(clip, ffmpeg_);
  }

  Result<std::unique_ptr<compositor::NativeRenderer>> make_window_renderer(
      std::shared_ptr<webview::Window> window, const std::optional<webview::NativeWindowHandle>& handle,
      compositor::WindowSize size) override {
    // Must come before the dereference below; a window without a handle gets an error and no
    // composition is made for it.
    if (!handle) return make_error("failed to create surface: the window has no native drawable");
    return compositor::create_native_renderer(std::move(window), *handle, size, instance_, device_, queue_,
                                              window_composition());
  }

 private:
  std::filesystem::path ffmpeg_;
};

}  // namespace

// The weak pointer does not keep the composition alive: once its last owner is gone, the next call
// makes a new one. The local strong pointer holds a fresh one until it is returned. Nothing is
// locked here, so calls must not overlap.
std::shared_ptr<compositor::Composition> GpuCompositorServices::window_composition() {
  auto shared = window_composition_.lock();
  if (!shared) {
    shared = compositor::create_composition(device_, queue_);
    window_composition_ = shared;
  }
  return shared;
}

Result<std::unique_ptr<compositor::NativeRenderer>> GpuCompositorServices::make_bake_renderer(
    std::shared_ptr<webview::Window> window, compositor::WindowSize size) {
  // Unlike a window renderer, this one is not handed the shared window composition.
  return create_bake_renderer(std::move(window), size, instance_, device_, queue_);
}

Result<std::vector<uint8_t>> GpuCompositorServices::render_bake_frame(compositor::NativeRenderer& renderer,
                                                                      const compositor::FrameInputs& inputs,
                                                                      uint32_t width, uint32_t height) {
  return render_and_read_back(renderer, inputs, width, height);
}

void GpuCompositorServices::resize_surface(compositor::NativeRenderer& renderer, uint32_t width, uint32_t height) {
  // The namespace is needed: without it the name would find this method again and recurse without
  // end.
  compositor::resize_surface(renderer, width, height);
}

Result<compositor::FrameTimings> GpuCompositorServices::render_frame(compositor::NativeRenderer& renderer,
                                                                     const compositor::FrameInputs& inputs) {
  return compositor::render_native_frame(renderer, inputs);
}

Result<NativeEngine> create_native_engine(const std::optional<std::string>& x11_display_name,
                                          std::filesystem::path ffmpeg, DiagnosticsHandle diagnostics,
                                          std::optional<uint64_t> cache_budget) {
  auto instance = gpu::Instance::create({x11_display_name});
  if (!instance) return make_error("failed to create GPU instance: " + instance.error());
  auto adapter = instance->request_adapter({gpu::PowerPreference::HighPerformance, false, nullptr});
  if (!adapter) return make_error("failed to request adapter");
  auto device = adapter->request_device({});
  if (!device) return make_error("failed to request device: " + device.error());
  // Only a missing budget leads to the default, and only then is the RAM size read; a given budget
  // of 0 is used as it stands.
  const uint64_t budget = cache_budget ? *cache_budget : default_cache_budget(system_commands::get_system_ram_bytes().value());
  // The instance is moved last, after the adapter has been requested from it, and the pair from
  // request_device is split into device and queue.
  auto services = std::make_unique<GpuEngineServices>(std::move(*instance), std::move(device->first),
                                                      std::move(device->second), std::move(ffmpeg));
  return NativeEngine(std::move(services), std::move(diagnostics), budget, EngineClock::now());
}

}  // namespace qiro
