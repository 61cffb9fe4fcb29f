#pragma once
// What the engine takes from outside itself: a decoder for a clip, and window
// renderers drawn through the compositor. The program's services run on the
// GPU (gpu_engine_services.h); tests put recording fakes in their place.
#include <memory>
#include <optional>
#include <vector>

#include "native_engine/compositor/frame_render.h"
#include "native_engine/compositor/native_renderer.h"
#include "native_engine/decoder_backend.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"
#include "records/native_timeline_state.h"

namespace qiro {

class EngineServices {
 public:
  virtual ~EngineServices() = default;

  // Never fails: a source that cannot be opened still gives a decoder.
  virtual std::unique_ptr<DecoderBackend> make_decoder(const NativeClip& clip) = 0;

  // The handle (none for a window without a drawable) and the size were read
  // before the engine lock was taken.
  virtual Result<std::unique_ptr<compositor::NativeRenderer>> make_window_renderer(
      std::shared_ptr<webview::Window> window, const std::optional<webview::NativeWindowHandle>& handle,
      compositor::WindowSize size) = 0;

  // The bake renderer: never presented, it draws into offscreen targets.
  virtual Result<std::unique_ptr<compositor::NativeRenderer>> make_bake_renderer(
      std::shared_ptr<webview::Window> window, compositor::WindowSize size) = 0;
  // Renders the output into a width x height offscreen target (`inputs` has
  // no target) and answers its pixels as tightly packed RGBA rows, top first.
  virtual Result<std::vector<uint8_t>> render_bake_frame(compositor::NativeRenderer& renderer,
                                                         const compositor::FrameInputs& inputs, uint32_t width,
                                                         uint32_t height) = 0;

  // The widest and tallest clip picture the compositor can hold.
  virtual uint32_t max_texture_dimension() const = 0;

  virtual void resize_surface(compositor::NativeRenderer& renderer, uint32_t width, uint32_t height) = 0;
  virtual Result<compositor::FrameTimings> render_frame(compositor::NativeRenderer& renderer,
                                                        const compositor::FrameInputs& inputs) = 0;
};

}  // namespace qiro
