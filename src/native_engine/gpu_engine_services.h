#pragma once
// The program's engine services: the GPU context (instance, adapter, device,
// queue) that every renderer shares, and decoders chosen per clip.
#include <filesystem>
#include <optional>
#include <string>

#include "native_engine/native_engine.h"
#include "platform/system/result.h"

namespace qiro {

// The compositor on one GPU device, what every engine's services share:
// they add how decoders and window renderers are made. Every renderer draws
// with the one device; the window renderers also share one composition.
class GpuCompositorServices : public EngineServices {
 public:
  GpuCompositorServices(gpu::Instance instance, gpu::Device device, gpu::Queue queue)
      : instance_(std::move(instance)), device_(std::move(device)), queue_(std::move(queue)) {}

  Result<std::unique_ptr<compositor::NativeRenderer>> make_bake_renderer(std::shared_ptr<webview::Window> window,
                                                                         compositor::WindowSize size) override;
  Result<std::vector<uint8_t>> render_bake_frame(compositor::NativeRenderer& renderer,
                                                 const compositor::FrameInputs& inputs, uint32_t width,
                                                 uint32_t height) override;
  uint32_t max_texture_dimension() const override { return device_.max_texture_dimension_2d(); }
  void resize_surface(compositor::NativeRenderer& renderer, uint32_t width, uint32_t height) override;
  Result<compositor::FrameTimings> render_frame(compositor::NativeRenderer& renderer,
                                                const compositor::FrameInputs& inputs) override;

 protected:
  // What the window renderers share while any of them exists.
  std::shared_ptr<compositor::Composition> window_composition();

  gpu::Instance instance_;
  gpu::Device device_;
  gpu::Queue queue_;

 private:
  std::weak_ptr<compositor::Composition> window_composition_;
};

// A new engine on the GPU, the cache budget given or else the default for
// this machine's RAM. With an X display name the GPU opens a connection of
// its own there, for window surfaces. Takes no lock.
Result<NativeEngine> create_native_engine(const std::optional<std::string>& x11_display_name,
                                          std::filesystem::path ffmpeg, DiagnosticsHandle diagnostics,
                                          std::optional<uint64_t> cache_budget);

}  // namespace qiro
