// Textures, views, samplers, buffers, bind group layouts, bind groups and
// pipeline layouts.
#include <cstring>

#include "platform/gpu/internal/state.h"

namespace qiro::gpu {
namespace {

// Device and label are set before any check, so a failed object can still be named in later
// reports. The creating method sets valid once everything has succeeded.
template <class State>
std::shared_ptr<State> make_state(const std::shared_ptr<DeviceState>& device, const std::string& label) {
  auto state = std::make_shared<State>();
  state->device = device;
  state->label = label;
  return state;
}

std::string quoted(const std::string& label) { return "'" + label + "'"; }

// create_sampler refuses ClampToBorder for u and v before calling this. For w it falls to the edge
// mode, which has no effect on 2D textures.
GLenum gl_address_mode(AddressMode mode) {
  switch (mode) {
    case AddressMode::Repeat: return GL_REPEAT;
    case AddressMode::MirrorRepeat: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

}  // namespace

// Both names are copied because the closure must not refer to the dying state. Either can be 0:
// the texture after a failed creation, the framebuffer if the texture was never a render target.
TextureState::~TextureState() {
  if (!device) return;
  const GLuint texture = name, target = framebuffer;
  device->gl->release([texture, target] {
    if (target) glDeleteFramebuffers(1, &target);
    if (texture) glDeleteTextures(1, &texture);
  });
}

// Made on first use, so textures that are only sampled have no framebuffer. Needs a current
// context. The first call leaves the framebuffer bound but later calls bind nothing, so callers
// must bind the returned name themselves.
GLuint TextureState::target_framebuffer() {
  if (!framebuffer) {
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  }
  return framebuffer;
}

// No test for 0 is needed, since glDeleteSamplers ignores that name.
SamplerState::~SamplerState() {
  if (!device) return;
  const GLuint sampler = name;
  device->gl->release([sampler] { glDeleteSamplers(1, &sampler); });
}

// Buffers kept in shadow have no GL name and free their bytes with the state.
BufferState::~BufferState() {
  if (!device || !name) return;
  const GLuint buffer = name;
  device->gl->release([buffer] { glDeleteBuffers(1, &buffer); });
}

// Returns the first entry with this number, or null. create_bind_group_layout relies on it being
// the first to find duplicates. The pointer refers into entries and lasts only as long as they do.
const BindGroupLayoutEntry* BindGroupLayoutState::entry(uint32_t binding) const {
  for (const auto& e : entries)
    if (e.binding == binding) return &e;
  return nullptr;
}

uint32_t Texture::width() const { return state_ ? state_->width : 0; }
uint32_t Texture::height() const { return state_ ? state_->height : 0; }
TextureFormat Texture::format() const { return state_ ? state_->format : TextureFormat::Rgba8Unorm; }
TextureUsage Texture::usage() const { return state_ ? state_->usage : TextureUsage::None; }

// Makes no GL object: the view shares ownership of the texture, which therefore outlives its last
// Texture handle while a view remains. Validity is copied at this moment. A view of an empty
// handle gets no device and no label.
TextureView Texture::create_view() const {
  auto view = std::make_shared<TextureViewState>();
  view->texture = state_;
  if (state_) {
    view->device = state_->device;
    view->label = state_->label;
    view->valid = state_->valid;
  }
  return TextureView(std::move(view));
}

// The descriptor's values are stored before the checks, so width, height, format and usage answer
// even for a failed texture.
Texture Device::create_texture(const TextureDescriptor& d) const {
  auto texture = make_state<TextureState>(state_, d.label);
  texture->format = d.format;
  texture->usage = d.usage;
  texture->width = d.size.width;
  texture->height = d.size.height;
  if (!state_->require_current("create_texture")) return Texture(texture);
  const auto format = gl_format(d.format);
  std::string problem;
  // Only the first problem found is reported, and no GL texture exists yet at that point, so
  // failing leaves nothing to undo.
  if (!format) problem = std::string("format ") + texture_format_name(d.format) + " is not supported";
  else if (d.size.width == 0 || d.size.height == 0 || d.size.depth_or_array_layers != 1) problem = "size must be at least 1 x 1 x 1";
  else if (d.dimension != TextureDimension::D2) problem = "only 2D textures are supported";
  else if (d.mip_level_count != 1 || d.sample_count != 1) problem = "only one mip level and one sample are supported";
  else if (d.usage == TextureUsage::None) problem = "usage is empty";
  else if (!d.view_formats.empty()) problem = "view formats are not supported";
  else if (d.size.width > kMaxTextureDimension2D || d.size.height > kMaxTextureDimension2D) {
    problem = "size exceeds " + std::to_string(kMaxTextureDimension2D);
  }
  if (!problem.empty()) {
    state_->report("create_texture " + quoted(d.label) + ": " + problem);
    return Texture(texture);
  }
  glGenTextures(1, &texture->name);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  // Storage is immutable, with size and format fixed, and its contents are undefined until
  // written. Having exactly one level also keeps the texture complete under the mipmap filters
  // that create_sampler sets.
  glTexStorage2D(GL_TEXTURE_2D, 1, format->internal_format, static_cast<GLsizei>(d.size.width),
                 static_cast<GLsizei>(d.size.height));
  texture->valid = true;
  return Texture(texture);
}

Sampler Device::create_sampler(const SamplerDescriptor& d) const {
  auto sampler = make_state<SamplerState>(state_, d.label);
  if (!state_->require_current("create_sampler")) return Sampler(sampler);
  // An anisotropy of 1 means none, so it is the only value accepted.
  if (d.compare || d.border_color || d.address_mode_u == AddressMode::ClampToBorder ||
      d.address_mode_v == AddressMode::ClampToBorder || d.anisotropy_clamp != 1) {
    state_->report("create_sampler " + quoted(d.label) + ": compare, border and anisotropy are not supported");
    return Sampler(sampler);
  }
  glGenSamplers(1, &sampler->name);
  const GLuint s = sampler->name;
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address_mode(d.address_mode_u)));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address_mode(d.address_mode_v)));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address_mode(d.address_mode_w)));
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, d.mag_filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
  // GL folds the minifying and mipmap filters into one value, so the four combinations are spelled
  // out. Linear minifying with nearest mipmaps, for example, gives GL_LINEAR_MIPMAP_NEAREST. The
  // starting value is replaced on every path.
  GLint min_filter = GL_NEAREST;
  if (d.min_filter == FilterMode::Linear)
    min_filter = d.mipmap_filter == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  else
    min_filter = d.mipmap_filter == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min_filter);
  glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.lod_min_clamp);
  glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.lod_max_clamp);
  sampler->valid = true;
  return Sampler(sampler);
}

// Vertex usage decides where the bytes live: in a GL buffer, or in shadow in main memory.
// write_buffer, create_buffer_init and the destructor tell the two apart by whether name is 0.
Buffer Device::create_buffer(const BufferDescriptor& d) const {
  auto buffer = make_state<BufferState>(state_, d.label);
  buffer->size = d.size;
  buffer->usage = d.usage;
  if (!state_->require_current("create_buffer")) return Buffer(buffer);
  const bool mappable = has_flag(d.usage, BufferUsage::MapRead) || has_flag(d.usage, BufferUsage::MapWrite);
  // Reading through a mapping returns shadow, which a vertex buffer does not have, so the two
  // usages exclude each other.
  if (d.usage == BufferUsage::None || (has_flag(d.usage, BufferUsage::MapRead) && has_flag(d.usage, BufferUsage::Vertex))) {
    state_->report("create_buffer " + quoted(d.label) + ": invalid usage");
    return Buffer(buffer);
  }
  if (has_flag(d.usage, BufferUsage::Vertex)) {
    glGenBuffers(1, &buffer->name);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
    // Allocates the size without contents, whereas shadow below starts out as zeros.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.size), nullptr, GL_STREAM_DRAW);
  } else {
    buffer->shadow.assign(d.size, 0);
  }
  if (d.mapped_at_creation && mappable) buffer->map_state = MapState::Mapped;
  buffer->valid = true;
  return Buffer(buffer);
}

// The size is exactly that of the contents. The bytes are stored directly, without write_buffer,
// and create_buffer has already checked that the context is current.
Buffer Device::create_buffer_init(const BufferInitDescriptor& d) const {
  Buffer buffer = create_buffer({d.label, d.contents.size(), d.usage | BufferUsage::CopyDst, false});
  if (!buffer.valid()) return buffer;
  auto& state = *buffer.state();
  // Puts the requested usage back, so that write_buffer refuses this buffer later unless the
  // caller asked for CopyDst.
  state.usage = d.usage;
  if (state.name) {
    glBindBuffer(GL_ARRAY_BUFFER, state.name);
    // A vertex buffer is filled through the name bound just above.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(d.contents.size()), d.contents.data());
  } else if (!d.contents.empty()) {
    std::memcpy(state.shadow.data(), d.contents.data(), d.contents.size());
  }
  return buffer;
}

uint64_t Buffer::size() const { return state_ ? state_->size : 0; }
BufferUsage Buffer::usage() const { return state_ ? state_->usage : BufferUsage::None; }

// Needs a handle with a state, which a failed creation has but a default-constructed handle lacks.
// Failures are queued like successes, so the callback is not run from inside this call.
void Buffer::map_async(MapMode mode, std::function<void(BufferMapResult)> callback) const {
  auto& device = *state_->device;
  const BufferUsage needed = mode == MapMode::Read ? BufferUsage::MapRead : BufferUsage::MapWrite;
  BufferMapResult result = BufferMapResult::Success;
  if (!valid() || !has_flag(state_->usage, needed)) {
    device.report("map_async " + quoted(label()) + ": the buffer cannot be mapped this way");
    result = BufferMapResult::ValidationError;
  } else if (state_->map_state != MapState::Unmapped) {
    device.report("map_async " + quoted(label()) + ": the buffer is already mapped or pending");
    result = BufferMapResult::ValidationError;
  } else {
    // Set at once, not when the callback runs, so a second request before the next poll is
    // refused.
    state_->map_state = MapState::Pending;
  }
  // Guards the list of finished maps. The queued closure shares the buffer's state, which keeps it
  // alive until the callback has run even if all handles are dropped meanwhile.
  std::lock_guard lock(device.map_mutex);
  device.finished_maps.push_back([state = state_, result, callback = std::move(callback)] {
    if (result == BufferMapResult::Success) state->map_state = MapState::Mapped;
    if (callback) callback(result);
  });
}

// The span looks straight into shadow without copying, so it must not be used after the buffer's
// state is gone.
std::span<const uint8_t> Buffer::mapped_range() const {
  if (!state_ || state_->map_state != MapState::Mapped) return {};
  return state_->shadow;
}

void Buffer::unmap() const {
  if (state_) state_->map_state = MapState::Unmapped;
}

// Holds plain data and no GL object, so no current context is needed. The first bad entry ends the
// check and leaves the layout invalid.
BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) const {
  auto layout = make_state<BindGroupLayoutState>(state_, d.label);
  layout->entries = d.entries;
  for (const auto& e : layout->entries) {
    // Equal answers mean that the entry has both kinds or neither, and exactly one is required. A
    // texture alone gives true against false and passes; an entry with neither gives false against
    // false and is refused.
    if (e.texture.has_value() == e.sampler.has_value() || e.count ||
        (e.texture && (e.texture->multisampled || e.texture->view_dimension != TextureViewDimension::D2))) {
      state_->report("create_bind_group_layout " + quoted(d.label) + ": unsupported entry " +
                     std::to_string(e.binding));
      return BindGroupLayout(layout);
    }
    // Compares addresses, so the loop must walk the layout's own copy of the entries. With
    // bindings 0, 1, 1 the third lookup finds the second entry, and the differing address shows
    // the duplicate.
    if (layout->entry(e.binding) != &e) {
      state_->report("create_bind_group_layout " + quoted(d.label) + ": binding used twice");
      return BindGroupLayout(layout);
    }
  }
  layout->valid = true;
  return BindGroupLayout(layout);
}

// Resources may come in any order, since each is matched to its slot by binding number. The kind
// of the resource must agree with the kind of the slot.
BindGroup Device::create_bind_group(const BindGroupDescriptor& d) const {
  auto group = make_state<BindGroupState>(state_, d.label);
  group->layout = d.layout.state();
  auto fail = [&](const std::string& problem) {
    state_->report("create_bind_group " + quoted(d.label) + ": " + problem);
    return BindGroup(group);
  };
  if (!d.layout.valid()) return fail("invalid layout");
  if (d.entries.size() != group->layout->entries.size()) return fail("entries do not match the layout");
  for (const auto& e : d.entries) {
    const BindGroupLayoutEntry* slot = group->layout->entry(e.binding);
    if (!slot) return fail("binding " + std::to_string(e.binding) + " is not in the layout");
    if (const auto* view = std::get_if<TextureView>(&e.resource)) {
      if (!slot->texture || !view->valid()) return fail("binding " + std::to_string(e.binding) + " needs a valid texture view");
      // The texture can be reached without a null test because create_view makes a view valid only
      // if it has a texture.
      if (!has_flag(view->state()->texture->usage, TextureUsage::TextureBinding))
        return fail("texture " + quoted(view->label()) + " lacks TEXTURE_BINDING");
    } else {
      const auto& sampler = std::get<Sampler>(e.resource);
      if (!slot->sampler || !sampler.valid()) return fail("binding " + std::to_string(e.binding) + " needs a valid sampler");
    }
    // Stores a copy of the handle, so the group keeps its views and samplers alive. If a later
    // entry fails, those stored so far stay in the invalid group.
    group->resources[e.binding] = e.resource;
  }
  group->valid = true;
  return BindGroup(group);
}

// A layout's position in the list becomes its group number, which create_render_pipeline uses as
// an index. Invalid ones are therefore added too and not skipped. However many are invalid, one
// report is made, and an empty list is valid.
PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) const {
  auto layout = make_state<PipelineLayoutState>(state_, d.label);
  layout->valid = true;
  for (const auto& l : d.bind_group_layouts) {
    layout->layouts.push_back(l.state());
    layout->valid &= l.valid();
  }
  if (!layout->valid) state_->report("create_pipeline_layout " + quoted(d.label) + ": invalid bind group layout");
  return PipelineLayout(layout);
}

}  // namespace qiro::gpu
