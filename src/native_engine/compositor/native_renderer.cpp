/*
 * Builds the GPU objects an output window draws with and keeps its surface at the window's size.
 * What does not depend on a surface goes into a composition that several renderers can share,
 * while warp pipelines are cached per renderer because they target its surface's format. Creation
 * goes from surface to adapter, capabilities, configuration and composition; the first warp
 * pipeline follows, since it reads the chosen format and the composition's bind group layout. A
 * failed step returns an error before a renderer exists.
 */
#include "native_engine/compositor/native_renderer.h"

#include <algorithm>
#include <utility>

#include "native_engine/compositor/shaders.h"

namespace qiro::compositor {

namespace {

gpu::BindGroupLayoutEntry texture_entry(uint32_t binding) {
  return {binding, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{}, std::nullopt, std::nullopt};
}
gpu::BindGroupLayoutEntry sampler_entry(uint32_t binding) {
  return {binding, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt};
}

// `blended` false: for draws onto a cleared target whose triangles do not
// overlap, where blending would leave the program's colour as it is.
gpu::RenderPipeline make_pipeline(const gpu::Device& device, const std::string& label, const std::string& layout_label,
                                  const gpu::BindGroupLayout& group_layout, const gpu::ShaderModule& module,
                                  gpu::VertexBufferLayout vertex_layout, gpu::TextureFormat target,
                                  bool blended = true) {
  gpu::PipelineLayout layout = device.create_pipeline_layout({layout_label, {group_layout}});
  gpu::RenderPipelineDescriptor d;
  d.label = label;
  d.layout = layout;
  d.vertex = {module, "vs_main", {std::move(vertex_layout)}};
  // Premultiplied blending adds the source as it is and scales the target by one minus the source
  // alpha, so (0.5, 0.5, 0.5, 0.5) over opaque black gives mid grey. Without a blend state the
  // output replaces the target.
  d.fragment = gpu::FragmentState{
      module,
      "fs_main",
      {{target, blended ? std::optional(gpu::BlendState::premultiplied_alpha_blending()) : std::nullopt,
        gpu::ColorWrite::All}}};
  return device.create_render_pipeline(d);
}

gpu::Sampler make_sampler(const gpu::Device& device, gpu::FilterMode filter) {
  gpu::SamplerDescriptor d;
  d.mag_filter = filter;
  d.min_filter = filter;
  d.mipmap_filter = gpu::FilterMode::Nearest;
  return device.create_sampler(d);
}

}  // namespace

NativeLayerShown::NativeLayerShown(std::shared_ptr<webview::Window> window) : window_(std::move(window)) {
  set_shown(true);
}

NativeLayerShown::~NativeLayerShown() { set_shown(false); }

// Clearing the source's shown_ keeps its destructor from hiding the layer that has just changed
// hands.
NativeLayerShown::NativeLayerShown(NativeLayerShown&& other) noexcept
    : window_(std::move(other.window_)), shown_(std::exchange(other.shown_, false)) {}

NativeLayerShown& NativeLayerShown::operator=(NativeLayerShown&& other) noexcept {
  if (this != &other) {
    // The window held so far is hidden before its pointer is replaced. The incoming one is not
    // told again, as its state comes along in shown_.
    set_shown(false);
    window_ = std::move(other.window_);
    shown_ = std::exchange(other.shown_, false);
  }
  return *this;
}

void NativeLayerShown::set_shown(bool shown) {
  if (!window_ || shown == shown_) return;
  shown_ = shown;
  (void)window_->set_native_layer_visible(shown);
}

std::optional<gpu::TextureFormat> choose_surface_format(const std::vector<gpu::TextureFormat>& formats) {
  if (formats.empty()) return std::nullopt;
  // The GPU encodes colour on writes to an sRGB target, while a plain format stores the shader's
  // values as they are. {sRGB, plain} gives the second entry; {sRGB} alone still gives that one.
  auto plain = std::find_if(formats.begin(), formats.end(), [](auto f) { return !gpu::is_srgb_format(f); });
  return plain != formats.end() ? *plain : formats.front();
}

std::optional<gpu::CompositeAlphaMode> choose_alpha_mode(const std::vector<gpu::CompositeAlphaMode>& modes) {
  using gpu::CompositeAlphaMode;
  if (modes.empty()) return std::nullopt;
  // The outer loop walks the preferences, so the order of `modes` does not count here: {Inherit,
  // PostMultiplied} gives PostMultiplied.
  for (auto preferred : {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied,
                         CompositeAlphaMode::PostMultiplied, CompositeAlphaMode::Inherit}) {
    if (std::find(modes.begin(), modes.end(), preferred) != modes.end()) return preferred;
  }
  return modes.front();
}

std::shared_ptr<Composition> create_composition(const gpu::Device& device, const gpu::Queue& queue) {
  gpu::ContextScope scope(device);
  auto c = std::make_shared<Composition>();
  c->device = device;
  c->queue = queue;
  c->texture_bind_group_layout =
      device.create_bind_group_layout({"texture_bind_group_layout", {texture_entry(0), sampler_entry(1)}});
  c->linear_sampler = make_sampler(device, gpu::FilterMode::Linear);
  c->nearest_sampler = make_sampler(device, gpu::FilterMode::Nearest);
  c->yuv_bind_group_layout = device.create_bind_group_layout(
      {"compositor_yuv_bind_group_layout", {texture_entry(0), texture_entry(1), texture_entry(2), sampler_entry(3)}});
  // The alpha plane takes binding 3 and moves the sampler to 4, so three-plane and four-plane
  // clips need separate layouts and bind groups.
  c->yuva_bind_group_layout = device.create_bind_group_layout(
      {"compositor_yuva_bind_group_layout",
       {texture_entry(0), texture_entry(1), texture_entry(2), texture_entry(3), sampler_entry(4)}});
  gpu::ShaderModule yuv_shader = device.create_shader_module({"Compositor YUV Shader", kCompositorYuvShader});
  gpu::ShaderModule yuva_shader = device.create_shader_module({"Compositor YUVA Shader", kCompositorYuvaShader});
  // The target format is fixed rather than taken from a surface, so windows with different surface
  // formats can share this composition. The textures these pipelines draw into must be Rgba8Unorm.
  c->yuv_pipeline = make_pipeline(device, "Compositor YUV Pipeline", "Compositor YUV Pipeline Layout",
                                  c->yuv_bind_group_layout, yuv_shader, compositor_vertex_layout(),
                                  gpu::TextureFormat::Rgba8Unorm);
  c->yuva_pipeline = make_pipeline(device, "Compositor YUVA Pipeline", "Compositor YUVA Pipeline Layout",
                                   c->yuva_bind_group_layout, yuva_shader, compositor_vertex_layout(),
                                   gpu::TextureFormat::Rgba8Unorm);
  // Shader and bind group layout are those of the blending pipeline, so one clip bind group fits
  // both.
  c->yuv_first_pipeline = make_pipeline(device, "Compositor YUV First Pipeline", "Compositor YUV Pipeline Layout",
                                        c->yuv_bind_group_layout, yuv_shader, compositor_vertex_layout(),
                                        gpu::TextureFormat::Rgba8Unorm, false);
  c->yuva_first_pipeline = make_pipeline(device, "Compositor YUVA First Pipeline", "Compositor YUVA Pipeline Layout",
                                         c->yuva_bind_group_layout, yuva_shader, compositor_vertex_layout(),
                                         gpu::TextureFormat::Rgba8Unorm, false);
  return c;
}

Result<std::unique_ptr<NativeRenderer>> create_native_renderer(std::shared_ptr<webview::Window> window,
                                                               const webview::NativeWindowHandle& handle,
                                                               WindowSize window_size, const gpu::Instance& instance,
                                                               const gpu::Device& device, const gpu::Queue& queue,
                                                               std::shared_ptr<Composition> composition) {
  if (!window) return make_error("failed to create surface: the window has no native drawable");
  // Held locally until the renderer exists: an error return below destroys it and hides the layer
  // again. It has its own reference to the window, which is moved away further down.
  NativeLayerShown layer(window);
  auto surface = instance.create_surface(handle.display_name, handle.window);
  if (!surface) return make_error("failed to create surface: " + surface.error());
  auto renderer = create_native_renderer_on_surface(std::move(window), window_size, std::move(surface.value()),
                                                    instance, device, queue, std::move(composition));
  if (renderer) renderer.value()->native_layer = std::move(layer);
  return renderer;
}

Result<std::unique_ptr<NativeRenderer>> create_native_renderer_on_surface(
    std::shared_ptr<webview::Window> window, WindowSize window_size, gpu::Surface surface,
    const gpu::Instance& instance, const gpu::Device& device, const gpu::Queue& queue,
    std::shared_ptr<Composition> composition) {
  gpu::ContextScope scope(device);
  // A surface cannot be configured with a zero side, so a 0 x 720 window starts at 1 x 720.
  const uint32_t width = std::max(1u, window_size.width);
  const uint32_t height = std::max(1u, window_size.height);
  // Asked for with this surface so that the adapter can present to it; here it serves to read the
  // capabilities, as the device comes from the caller. The request takes the surface's address, so
  // it precedes the move below.
  auto adapter = instance.request_adapter({gpu::PowerPreference::HighPerformance, false, &surface});
  if (!adapter) return make_error("failed to request adapter");
  const gpu::SurfaceCapabilities capabilities = surface.get_capabilities(*adapter);
  const auto format = choose_surface_format(capabilities.formats);
  if (!format) return make_error("failed to configure surface: the surface offers no texture format");
  const auto alpha_mode = choose_alpha_mode(capabilities.alpha_modes);
  if (!alpha_mode) return make_error("failed to configure surface: the surface offers no alpha mode");

  auto renderer = std::make_unique<NativeRenderer>();
  renderer->surface = std::move(surface);
  renderer->device = device;
  renderer->queue = queue;
  // Fifo shows pictures in order at the display's refresh, and surfaces have to support it, so it
  // is not looked up in the capabilities.
  renderer->surface_configuration = {gpu::TextureUsage::RenderAttachment, *format, width, height,
                                     gpu::PresentMode::Fifo, 2, *alpha_mode, {}};
  renderer->surface.configure(device, renderer->surface_configuration);
  renderer->composition = composition ? std::move(composition) : create_composition(device, queue);
  // The full warp program is made with the renderer, not at its first frame.
  (void)warp_pipeline(*renderer, WarpProgram{});
  renderer->first_present = FirstPresentShow(window);
  renderer->window = std::move(window);
  return renderer;
}

// Looks the program up and builds its shader and pipeline on a miss. The returned reference stays
// good while more programs are added, because std::map does not move its elements.
const gpu::RenderPipeline& warp_pipeline(NativeRenderer& renderer, const WarpProgram& program) {
  auto found = renderer.warp_pipelines.find(program);
  if (found != renderer.warp_pipelines.end()) return found->second;
  gpu::ShaderModule shader = renderer.device.create_shader_module({"Shader", surface_shader(program)});
  // A program that draws onto black gets no blend state. A resize leaves the format alone, so
  // cached pipelines stay usable after it.
  gpu::RenderPipeline pipeline = make_pipeline(renderer.device, "Render Pipeline", "Render Pipeline Layout",
                                               renderer.composition->texture_bind_group_layout, shader,
                                               surface_vertex_layout(),
                                               renderer.surface_configuration.format, !program.onto_black);
  return renderer.warp_pipelines.emplace(program, std::move(pipeline)).first->second;
}

void resize_surface(NativeRenderer& renderer, uint32_t width, uint32_t height) {
  // A zero side cannot be configured, so the last size is kept until a real one arrives.
  if (width == 0 || height == 0) return;
  auto& configuration = renderer.surface_configuration;
  if (configuration.width == width && configuration.height == height) return;
  configuration.width = width;
  configuration.height = height;
  gpu::ContextScope scope(renderer.device);
  renderer.surface.configure(renderer.device, configuration);
}

void FirstPresentShow::show_once() {
  if (shown_) return;
  // Set before the post and even without a window, so shown() tells that the show was due, not
  // that the window appeared.
  shown_ = true;
  if (window_) (void)window_->show_async();
}

}  // namespace qiro::compositor
