/*
 * Draws one output in two stages: each sequence's clips are blended into that sequence's texture,
 * then the output's surfaces are drawn from those textures onto the window or the bake target.
 * Uploading and compositing happen once per tick and are shared through the Composition, while the
 * warp pass runs for each output. A frame may be given up before anything is drawn, when textures
 * are still missing or the window surface cannot be acquired; the window then keeps its last
 * picture.
 */
#include "native_engine/compositor/frame_render.h"

#include <algorithm>
#include <set>
#include <variant>

#include "native_engine/compositor/output_placement.h"
#include "platform/gpu/command_encoder.h"

namespace qiro::compositor {
namespace {

using Clock = std::chrono::steady_clock;

// Makes a texture for each new or resized sequence and drops those no longer listed. It has to run
// before compositing and warping, which look textures up by id and skip a sequence that has none.
void update_sequence_textures(Composition& composition, const std::vector<NativeSequence>& sequences) {
  for (const NativeSequence& sequence : sequences) {
    // A texture cannot have a zero side, so an empty render size becomes one pixel.
    const uint32_t w = std::max(1u, sequence.renderWidth), h = std::max(1u, sequence.renderHeight);
    auto found = composition.sequence_textures.find(sequence.id);
    if (found != composition.sequence_textures.end() && found->second.width == w && found->second.height == h) continue;
    SequenceTexture entry;
    entry.width = w;
    entry.height = h;
    entry.texture = composition.device.create_texture(
        {"sequence_texture_" + sequence.id, {w, h, 1}, 1, 1, gpu::TextureDimension::D2, gpu::TextureFormat::Rgba8Unorm,
         gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment, {}});
    entry.view = entry.texture.create_view();
    entry.bind_group = composition.device.create_bind_group(
        {"sequence_bind_group_" + sequence.id,
         composition.texture_bind_group_layout,
         {{0, entry.view}, {1, composition.linear_sampler}}});
    composition.sequence_textures.insert_or_assign(sequence.id, std::move(entry));
  }
  auto listed = [&](const std::string& id) {
    return std::any_of(sequences.begin(), sequences.end(), [&](const auto& s) { return s.id == id; });
  };
  std::erase_if(composition.sequence_textures, [&](const auto& entry) { return !listed(entry.first); });
  // An id that leaves the list also loses its content mark, so if it comes back it is not taken to
  // hold a picture.
  std::erase_if(composition.sequences_with_content, [&](const auto& id) { return !listed(id); });
}

const NativeSequence* find_sequence(const std::vector<NativeSequence>& sequences, const std::string& id) {
  for (const auto& s : sequences)
    if (s.id == id) return &s;
  return nullptr;
}

// Returns a reference into the surface or to the fallback, so both must outlive its use.
const std::string& source_sequence_id(const NativeSurface& surface, const std::string& fallback) {
  return surface.sourceSequenceId ? *surface.sourceSequenceId : fallback;
}

// True for a video clip with neither a static frame nor particles. Only such clips can hold back a
// frame while their textures are missing.
bool waits_for_decoder(const NativeClip& clip) { return clip.isVideo && !clip.staticFrameBase64 && !clip.particle; }

struct CompositeItem {
  bool alpha_plane = false;
  gpu::BindGroup bind_group;
  gpu::Buffer vertices;
  bool triangles_apart = false;
};

// The quad's two triangles share the edge from topRight to bottomLeft; they
// lie apart when their other corners are on opposite sides of it.
bool triangles_apart(const CompositorVertex (&v)[6]) {
  // Twice the signed area of the triangle a, b, c: its sign tells on which side of the line from a
  // to b the point c lies. Doubles keep the products of the float positions precise.
  auto turn = [](const CompositorVertex& a, const CompositorVertex& b, const CompositorVertex& c) {
    return (double(b.position[0]) - a.position[0]) * (double(c.position[1]) - a.position[1]) -
           (double(b.position[1]) - a.position[1]) * (double(c.position[0]) - a.position[0]);
  };
  // For a quad filling the target, the top left corner gives -4 and the bottom right 4, so the
  // product is -16 and the triangles lie apart. A folded quad gives a positive product, and a
  // corner on the shared edge gives 0; both count as not apart and are drawn with blending.
  return turn(v[1], v[2], v[0]) * turn(v[1], v[2], v[5]) < 0;
}

CompositeItem clip_item(const Composition& composition, const NativeClip& clip, const ClipTextures& planes,
                        double aspect) {
  auto corner = [&](NativePoint p, float u, float v) {
    // Clip corners are measured in sequence heights on both axes, so x is divided by the aspect to
    // run from 0 to 1. In a 1600 x 800 sequence the point (1, 0.5) becomes x 0.5 and lands at (0,
    // 0), the centre; y is flipped because it points down in the input and up on the target.
    const double x = aspect > 0 ? p.x / aspect : p.x;
    return CompositorVertex{{static_cast<float>(2 * x - 1), static_cast<float>(1 - 2 * p.y)},
                            {u, v},
                            clip.opacity,
                            clip.alphaMode == NativeAlphaMode::Premultiplied ? 1.0f : 0.0f};
  };
  const NativeQuad& q = clip.transform;
  // Two triangles, with topRight and bottomLeft in both. triangles_apart reads the corners by
  // their place in this array, so the order must stay as it is there.
  const CompositorVertex vertices[6] = {corner(q.topLeft, 0, 0),    corner(q.topRight, 1, 0),
                                        corner(q.bottomLeft, 0, 1), corner(q.bottomLeft, 0, 1),
                                        corner(q.topRight, 1, 0),   corner(q.bottomRight, 1, 1)};
  CompositeItem item;
  item.alpha_plane = planes.plane_count == 4;
  item.bind_group = planes.bind_group;
  item.vertices = composition.device.create_buffer_init({"compositor_vertices_" + clip.id,
                                                      {reinterpret_cast<const uint8_t*>(vertices), sizeof vertices},
                                                      gpu::BufferUsage::Vertex});
  item.triangles_apart = triangles_apart(vertices);
  return item;
}

// Once a tick: the other outputs of the tick warp the pictures composed here.
void composite_sequences(Composition& composition, gpu::CommandEncoder& encoder, const FrameInputs& in) {
  // Tick 0 is never taken as already composed, so it composes on every call.
  if (in.tick != 0 && composition.composed_tick == in.tick) return;
  composition.composed_tick = in.tick;
  for (const NativeSequence& sequence : in.sequences) {
    auto texture = composition.sequence_textures.find(sequence.id);
    if (texture == composition.sequence_textures.end()) continue;
    // Taken from the sequence's own size, not its render size, which only sets the texture's
    // resolution. A zero height gives 1, which leaves x unchanged.
    const double aspect = sequence.height == 0 ? 1.0 : double(sequence.width) / double(sequence.height);
    std::vector<CompositeItem> items;
    bool has_active_clip = false;
    for (const NativeClip& clip : in.active_clips) {
      if (clip.sequenceId != sequence.id) continue;
      // Set before the texture lookup, so a sequence whose clips are all still waiting can be told
      // from one with no clips. The second kind is cleared below.
      has_active_clip = true;
      auto planes = composition.clip_textures.find(clip.id);
      if (planes == composition.clip_textures.end()) continue;
      items.push_back(clip_item(composition, clip, planes->second, aspect));
    }
    // Clips still waiting for textures: the picture of the last pass stays.
    if (items.empty() && has_active_clip && composition.sequences_with_content.count(sequence.id)) continue;
    {
      gpu::RenderPass pass = encoder.begin_render_pass(
          {"Sequence Compositing Pass",
           {{texture->second.view, std::nullopt, {gpu::LoadOp::clear_to({0, 0, 0, 0}), gpu::StoreOp::Store}}}});
      for (const CompositeItem& item : items) {
        // Over the pass's transparent black, blending keeps the premultiplied
        // colour as it is: the first clip is drawn without it.
        const bool first = &item == &items.front() && item.triangles_apart;
        // Where two triangles overlap, drawing without blending would replace the first one's
        // pixels, so a folded first clip takes the blending pipeline. Items keep the order of
        // active_clips, later clips over earlier ones.
        pass.set_pipeline(item.alpha_plane ? (first ? composition.yuva_first_pipeline : composition.yuva_pipeline)
                                           : (first ? composition.yuv_first_pipeline : composition.yuv_pipeline));
        pass.set_bind_group(0, item.bind_group);
        pass.set_vertex_buffer(0, item.vertices);
        pass.draw(0, 6);
      }
    }
    // An emptied sequence loses its mark, so its cleared texture is not kept as a picture worth
    // holding.
    if (items.empty()) composition.sequences_with_content.erase(sequence.id);
    else composition.sequences_with_content.insert(sequence.id);
  }
}

}  // namespace

Result<FrameTimings> render_native_frame(NativeRenderer& renderer, const FrameInputs& in) {
  gpu::ContextScope scope(renderer.device);
  FrameTimings timings;
  Composition& composition = *renderer.composition;
  update_sequence_textures(composition, in.sequences);
  // The tick's first output writes the frames; the others find them there.
  if (in.tick == 0 || composition.uploaded_tick != in.tick) {
    const UploadResult upload = upload_clip_textures(composition, in.active_clips, in.clip_frames, in.late);
    // Marked here, before any early return, so if this output gives up, the tick's next output
    // does not upload again.
    composition.uploaded_tick = in.tick;
    timings.upload = upload.duration;
    timings.uploaded_clips = upload.uploaded_clips;
  }
  const auto render_start = Clock::now();
  auto gave_up = [&] {
    timings.render = Clock::now() - render_start;
    return timings;
  };

  const bool baking = in.bake_target.has_value();
  // A window of zero size is fitted as one pixel, so the placement never works with an empty
  // target.
  const double target_width = baking ? in.bake_target->width : std::max(1u, in.window_size.width);
  const double target_height = baking ? in.bake_target->height : std::max(1u, in.window_size.height);
  const PlacedOutput placed = output_fit(in.output, target_width, target_height);
  const std::vector<NativeSurface> selected = select_output_surfaces(in.surfaces, placed.box);

  // Blocked when a surface shown here draws from a sequence without a picture, while one of that
  // sequence's decoded clips has no textures yet.
  bool blocked = false;
  for (const NativeSurface& surface : selected) {
    const std::string& id = source_sequence_id(surface, in.fallback_sequence_id);
    if (!find_sequence(in.sequences, id) || composition.sequences_with_content.count(id)) continue;
    for (const NativeClip& clip : in.active_clips) {
      if (clip.sequenceId == id && waits_for_decoder(clip) && !composition.clip_textures.count(clip.id)) blocked = true;
    }
  }
  // Hold the last presented picture until the missing textures exist.
  if (!baking && blocked && !composition.sequences_with_content.empty()) return gave_up();

  std::optional<gpu::SurfaceTexture> acquired;
  gpu::TextureView target_view;
  if (baking) {
    target_view = in.bake_target->texture.create_view();
  } else {
    gpu::AcquireResult result = renderer.surface.get_current_texture();
    if (auto* error = std::get_if<gpu::SurfaceError>(&result)) {
      switch (*error) {
        case gpu::SurfaceError::Timeout:
          // Nothing is reconfigured after a timeout; the next call simply asks again.
          return gave_up();
        case gpu::SurfaceError::Outdated:
        case gpu::SurfaceError::Lost:
          renderer.surface.configure(renderer.device, renderer.surface_configuration);
          // A window kept hidden is sized only once shown; the next pass presents.
          renderer.first_present.show_once();
          return gave_up();
        case gpu::SurfaceError::OutOfMemory:
          return make_error("failed to acquire output surface: out of memory");
      }
    }
    acquired.emplace(std::move(std::get<gpu::SurfaceTexture>(result)));
    target_view = acquired->texture.create_view();
  }
  if (!target_view.valid()) return make_error("native output target is unavailable");

  gpu::CommandEncoder encoder = renderer.device.create_command_encoder({"Compositing and Rendering Encoder"});
  // Comes after the surface is acquired, so an output that gave up has not marked the tick as
  // composed and the next one still does the work. It is recorded ahead of the warp pass, which
  // samples these textures.
  composite_sequences(composition, encoder, in);

  std::vector<SurfaceDrawItem> draws;
  for (const NativeSurface& surface : selected) {
    const NativeSequence* sequence = find_sequence(in.sequences, source_sequence_id(surface, in.fallback_sequence_id));
    if (!sequence) continue;
    auto texture = composition.sequence_textures.find(sequence->id);
    if (texture == composition.sequence_textures.end()) continue;
    draws.push_back(build_surface_warp_mesh(renderer.device, surface, sequence->renderWidth, sequence->renderHeight,
                                            in.output, placed.box, placed.fit, texture->second.bind_group));
  }
  {
    // A first surface that covers the whole target writes every pixel onto
    // the pass's black without blending: clearing first would only be
    // overwritten. (Only when the target is the size the surface was fitted
    // to, which a surface texture not yet resized is not.)
    const gpu::Texture& target = baking ? in.bake_target->texture : acquired->texture;
    // For example, a window resized to 1280 x 720 whose surface texture is still 1920 x 1080 is
    // cleared, since the surface was fitted to the smaller size and leaves a border.
    const bool covered = !draws.empty() && draws.front().covers_target && target.width() == target_width &&
                         target.height() == target_height;
    gpu::RenderPass pass = encoder.begin_render_pass(
        {"Warp and Edge Blend Pass",
         {{target_view,
           std::nullopt,
           {covered ? gpu::LoadOp::load() : gpu::LoadOp::clear_to({0, 0, 0, 1}), gpu::StoreOp::Store}}}});
    for (const SurfaceDrawItem& item : draws) {
      pass.set_bind_group(0, item.bind_group);
      pass.set_vertex_buffer(0, item.vertex_buffer);
      // Only the first surface is sure to meet nothing but black. Later ones may overlap it and
      // have to blend, as does a folded first one.
      const bool onto_black = &item == &draws.front() && item.triangles_apart;
      for (const WarpDraw& draw : item.draws) {
        // Chosen per draw, since one surface can have both fading and plain parts in its single
        // vertex buffer.
        pass.set_pipeline(warp_pipeline(renderer, {draw.fades, onto_black}));
        pass.draw(draw.first_vertex, draw.vertex_count);
      }
    }
  }

  const auto submit_start = Clock::now();
  renderer.queue.submit({encoder.finish()});
  const auto present_start = Clock::now();
  timings.submit = present_start - submit_start;
  // Must follow the submit, which queues the drawing into this texture. A bake has nothing to
  // present and is reported as not presented.
  if (acquired) acquired->present();
  timings.presented = acquired.has_value();
  const auto frame_end = Clock::now();
  timings.present = frame_end - present_start;

  if (acquired) renderer.first_present.show_once();
  // Render time is what remains of the span, including the wait for the surface: 10 ms in all with
  // 2 for submit and 3 for present leaves 5. Uploading ended before the span began and is not in
  // it.
  timings.render = std::max(Milliseconds{0}, Milliseconds(frame_end - render_start) - timings.submit - timings.present);
  return timings;
}

}  // namespace qiro::compositor
