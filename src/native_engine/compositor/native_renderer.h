#pragma once
// The renderer of one output window (or the bake renderer): its surface and
// configuration, programs, pipelines, samplers and caches.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "native_engine/compositor/shaders.h"
#include "native_engine/decoded_frame/decoded_frame.h"
#include "platform/gpu/device.h"
#include "platform/gpu/surface.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"
#include "records/native_timeline_state.h"

namespace qiro::compositor {

// What the tick hands the compositor for one clip: the clip, its decoded
// frame (planar 8-bit Y, U, V and, with alpha, A, shared with the decoder
// and only read), and whether the frame changed.
struct ClipFrame {
  NativeClip clip;
  DecodedFrame frame;
  bool changed = false;
};

// By clip id; iteration order is the upload order.
using ClipFrames = std::map<std::string, ClipFrame>;

// An output window opened with its visibility deferred stays hidden until
// its native renderer is about to draw into it; the renderer then shows it
// once. On X11 a hidden window's drawable is never sized, so its first frame
// could not land before the show: the renderer shows it after its first
// present, or at the first frame its surface refused. Called from the render
// loop with the engine lock held, so the show is posted to the main thread
// and never waited for.
class FirstPresentShow {
 public:
  FirstPresentShow() = default;
  explicit FirstPresentShow(std::shared_ptr<webview::Window> window) : window_(std::move(window)) {}

  // The first call posts the show; a failed post is neither reported nor
  // tried again.
  void show_once();
  bool shown() const { return shown_; }

 private:
  std::shared_ptr<webview::Window> window_;
  bool shown_ = false;
};

struct ClipTextures {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t plane_count = 3;  // 4 with an alpha plane
  std::vector<gpu::Texture> planes;  // Y, U, V[, A]
  std::vector<gpu::TextureView> views;
  gpu::BindGroup bind_group;
  // The frame the planes hold: `changed` only compares with the decoder's
  // last hand-out, which a skipped upload would otherwise leave stale.
  std::weak_ptr<const FrameBytes> held_frame;
};

struct SequenceTexture {
  uint32_t width = 0;
  uint32_t height = 0;
  gpu::Texture texture;
  gpu::TextureView view;
  gpu::BindGroup bind_group;
};

struct ReadbackSlot {
  gpu::Buffer buffer;
  uint64_t size = 0;
};

// What the window renderers of one device share, so that a tick uploads
// each clip frame once and composes each sequence once however many
// outputs show them: the compositing programs, the clips' plane textures
// and the sequences' composed pictures. The bake renderer has one of its
// own, since a bake renders a scene of its own.
struct Composition {
  gpu::Device device;
  gpu::Queue queue;
  gpu::Sampler linear_sampler;
  gpu::Sampler nearest_sampler;
  // Of the sequence textures' bind groups, which every warp pipeline reads.
  gpu::BindGroupLayout texture_bind_group_layout;
  gpu::BindGroupLayout yuv_bind_group_layout;
  gpu::RenderPipeline yuv_pipeline;
  gpu::BindGroupLayout yuva_bind_group_layout;
  gpu::RenderPipeline yuva_pipeline;
  // Without blending, for a sequence pass's first clip onto its transparent black.
  gpu::RenderPipeline yuv_first_pipeline;
  gpu::RenderPipeline yuva_first_pipeline;
  std::map<std::string, ClipTextures> clip_textures;
  std::map<std::string, SequenceTexture> sequence_textures;
  std::set<std::string> sequences_with_content;
  // Clips whose frame was too short for their planes, reported once each.
  std::set<std::string> short_frame_reported;
  // The tick whose frames the planes hold and the tick whose sequences were
  // composed; a later frame of the same tick reuses them (0: no tick yet).
  uint64_t uploaded_tick = 0;
  uint64_t composed_tick = 0;
};

// Makes the compositing programs on `device`; needs no current context.
std::shared_ptr<Composition> create_composition(const gpu::Device& device, const gpu::Queue& queue);

// Keeps an output window's native layer shown while its renderer exists,
// unless the renderer is paused.
class NativeLayerShown {
 public:
  NativeLayerShown() = default;
  explicit NativeLayerShown(std::shared_ptr<webview::Window> window);
  ~NativeLayerShown();
  NativeLayerShown(NativeLayerShown&& other) noexcept;
  NativeLayerShown& operator=(NativeLayerShown&& other) noexcept;
  NativeLayerShown(const NativeLayerShown&) = delete;

  // Tells the window only when the visibility changes.
  void set_shown(bool shown);

 private:
  std::shared_ptr<webview::Window> window_;
  bool shown_ = false;
};

struct NativeRenderer {
  std::shared_ptr<webview::Window> window;
  std::vector<std::optional<ReadbackSlot>> readback_slots = std::vector<std::optional<ReadbackSlot>>(3);
  uint64_t readback_slot_counter = 0;
  gpu::SurfaceConfiguration surface_configuration;
  gpu::Surface surface;
  gpu::Device device;
  gpu::Queue queue;
  // Warp programs by what they leave out: the full one (WarpProgram{}) made
  // with the renderer, the others when first needed. Its own: they draw in
  // its surface's format.
  std::map<WarpProgram, gpu::RenderPipeline> warp_pipelines;
  // Shared with the other window renderers of the device; the last renderer
  // that holds it releases it.
  std::shared_ptr<Composition> composition;
  FirstPresentShow first_present;
  // A paused renderer is kept but draws nothing, its layer hidden, while its
  // window shows the page (a baked video); resuming it needs no new surface.
  bool paused = false;
  uint64_t presented_frames = 0;
  NativeLayerShown native_layer;  // last: hidden once the surface is gone
};

struct WindowSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The first format that is not sRGB, else the first; none for an empty list.
std::optional<gpu::TextureFormat> choose_surface_format(const std::vector<gpu::TextureFormat>& formats);
// Opaque, else PreMultiplied, else PostMultiplied, else Inherit, else the first.
std::optional<gpu::CompositeAlphaMode> choose_alpha_mode(const std::vector<gpu::CompositeAlphaMode>& modes);

// Creates the surface on the window's native drawable, then the renderer.
// The caller reads the handle first: that waits for the main thread, which
// must not happen under the engine lock. Without a composition to share the
// renderer makes one of its own.
Result<std::unique_ptr<NativeRenderer>> create_native_renderer(std::shared_ptr<webview::Window> window,
                                                               const webview::NativeWindowHandle& handle,
                                                               WindowSize window_size, const gpu::Instance& instance,
                                                               const gpu::Device& device, const gpu::Queue& queue,
                                                               std::shared_ptr<Composition> composition = nullptr);
// The same on a surface made by the caller (headless for the bake and tests).
Result<std::unique_ptr<NativeRenderer>> create_native_renderer_on_surface(
    std::shared_ptr<webview::Window> window, WindowSize window_size, gpu::Surface surface,
    const gpu::Instance& instance, const gpu::Device& device, const gpu::Queue& queue,
    std::shared_ptr<Composition> composition = nullptr);

void resize_surface(NativeRenderer& renderer, uint32_t width, uint32_t height);

// The warp pipeline of `program`; needs the device's context.
const gpu::RenderPipeline& warp_pipeline(NativeRenderer& renderer, const WarpProgram& program);

}  // namespace qiro::compositor
