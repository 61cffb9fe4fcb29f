// Shader modules (WGSL, translated to GLSL ES 3.00) and render pipelines.
#include "platform/gpu/internal/state.h"
#include "platform/gpu/wgsl/translator.h"

namespace qiro::gpu {
namespace {

std::string quoted(const std::string& label) { return "'" + label + "'"; }

// Returns the new shader name, which the caller must delete, or 0 with the GL message in log. A
// failed shader is deleted here, so the caller only has to clean up what it made before. On
// success log is left as it was.
GLuint compile(GLenum kind, const std::string& source, std::string& log) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Messages longer than 4095 characters are cut. The zero fill keeps the array a terminated
    // string even if GL writes nothing into it.
    char buffer[4096] = {};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    log = buffer;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// A pipeline that failed before linking has no program and nothing to free; one that failed at
// linking still holds its program, which goes here. The name is copied out so that the closure
// does not refer to the state being destroyed.
RenderPipelineState::~RenderPipelineState() {
  if (!device || !program) return;
  const GLuint p = program;
  device->gl->release([p] { glDeleteProgram(p); });
}

// Makes no GL calls, so it needs no current context. GLSL is emitted later, by
// create_render_pipeline, because only there are the stage and the entry point known.
ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& d) const {
  auto module = std::make_shared<ShaderModuleState>();
  module->device = state_;
  module->label = d.label;
  auto translated = wgsl::translate(d.wgsl);
  if (!translated) {
    state_->report("create_shader_module " + quoted(d.label) + ": " + translated.error());
    return ShaderModule(module);
  }
  module->module = std::move(translated.value());
  module->valid = true;
  return ShaderModule(module);
}

// Checks run from cheap to costly: descriptor, WGSL stages, vertex and binding interfaces, and
// only then GL compilation. The state is filled in before the first check, so a failed pipeline
// still carries its label, and valid is set as the very last step.
RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
  auto pipeline = std::make_shared<RenderPipelineState>();
  pipeline->device = state_;
  pipeline->label = d.label;
  pipeline->buffers = d.vertex.buffers;
  pipeline->primitive = d.primitive;
  pipeline->layout = d.layout.state();
  auto fail = [&](const std::string& problem) {
    state_->report("create_render_pipeline " + quoted(d.label) + ": " + problem);
    return RenderPipeline(pipeline);
  };
  if (!state_->require_current("create_render_pipeline")) return RenderPipeline(pipeline);
  if (!d.layout.valid()) return fail("invalid pipeline layout");
  if (!d.vertex.module.valid()) return fail("invalid vertex shader module");
  if (!d.fragment || !d.fragment->module.valid()) return fail("a valid fragment stage is required");
  if (d.fragment->targets.size() != 1) return fail("exactly one colour target is supported");
  if (d.multiview || d.multisample.count != 1 || d.multisample.alpha_to_coverage_enabled)
    return fail("multiview and multisampling are not supported");
  if (d.primitive.topology != PrimitiveTopology::TriangleList || d.primitive.polygon_mode != PolygonMode::Fill ||
      d.primitive.unclipped_depth || d.primitive.conservative || d.primitive.strip_index_format)
    return fail("only filled triangle lists are supported");
  pipeline->target = d.fragment->targets[0];
  // R8Unorm is refused by name, whatever gl_format answers for it.
  if (!gl_format(pipeline->target.format) || pipeline->target.format == TextureFormat::R8Unorm)
    return fail(std::string("colour target format ") + texture_format_name(pipeline->target.format) + " is not supported");

  // Dereferencing the modules relies on the validity checks above, since create_shader_module
  // stores a translated module only on success.
  auto vertex = wgsl::emit_stage(*d.vertex.module.state()->module, wgsl::Stage::Vertex, d.vertex.entry_point);
  if (!vertex) return fail(vertex.error());
  auto fragment = wgsl::emit_stage(*d.fragment->module.state()->module, wgsl::Stage::Fragment, d.fragment->entry_point);
  if (!fragment) return fail(fragment.error());

  // Each input the shader reads needs an attribute at its location with the same number of
  // components. Attributes that the shader does not read are allowed.
  for (const auto& input : vertex->vertex_inputs) {
    const VertexAttribute* found = nullptr;
    for (const auto& buffer : d.vertex.buffers)
      for (const auto& attribute : buffer.attributes)
        if (attribute.shader_location == static_cast<uint32_t>(input.location)) found = &attribute;
    if (!found) return fail("vertex input location " + std::to_string(input.location) + " has no attribute");
    if (vertex_format_width(found->format) != input.type.width)
      return fail("vertex attribute at location " + std::to_string(input.location) + " does not match the shader");
  }
  // Covers unread attributes too. Components take 4 bytes, so a format of width 3 at offset 8 ends
  // at 8 + 4 * 3 = 20: a stride of 20 passes and one of 16 fails.
  for (const auto& buffer : d.vertex.buffers) {
    for (const auto& attribute : buffer.attributes) {
      if (attribute.offset + 4u * static_cast<uint64_t>(vertex_format_width(attribute.format)) > buffer.array_stride)
        return fail("vertex attribute at location " + std::to_string(attribute.shader_location) + " exceeds the stride");
    }
  }
  // A group outside the layout and a binding missing from its group both give null, so callers
  // need one test for either case. The group index is the position in the pipeline layout's list.
  auto binding_kind = [&](int group, int binding) -> const BindGroupLayoutEntry* {
    if (group < 0 || static_cast<size_t>(group) >= pipeline->layout->layouts.size()) return nullptr;
    return pipeline->layout->layouts[static_cast<size_t>(group)]->entry(static_cast<uint32_t>(binding));
  };
  // WGSL keeps textures and samplers apart while GLSL ES 3.00 joins them in one uniform, so the
  // translator lists the pairs used together. Both halves must exist in the layout with the right
  // kind.
  for (const auto& pair : fragment->sampler_pairs) {
    const auto* texture = binding_kind(pair.texture_group, pair.texture_binding);
    const auto* sampler = binding_kind(pair.sampler_group, pair.sampler_binding);
    if (!texture || !texture->texture) return fail("texture binding " + std::to_string(pair.texture_binding) + " is not in the layout");
    if (!sampler || !sampler->sampler) return fail("sampler binding " + std::to_string(pair.sampler_binding) + " is not in the layout");
  }

  std::string log;
  GLuint vs = compile(GL_VERTEX_SHADER, vertex->glsl, log);
  // The generated GLSL is added to the report because the positions in the compiler's log refer to
  // it and not to the WGSL.
  if (!vs) return fail("vertex stage did not compile: " + log + "\n" + vertex->glsl);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment->glsl, log);
  if (!fs) {
    glDeleteShader(vs);
    return fail("fragment stage did not compile: " + log + "\n" + fragment->glsl);
  }
  pipeline->program = glCreateProgram();
  glAttachShader(pipeline->program, vs);
  glAttachShader(pipeline->program, fs);
  glLinkProgram(pipeline->program);
  // Attached shaders are only marked for deletion and live on until the program is deleted, so
  // this holds for a failed link as well.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(pipeline->program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char buffer[4096] = {};
    glGetProgramInfoLog(pipeline->program, sizeof buffer, nullptr, buffer);
    // The program stays in the state here, and the destructor releases it.
    return fail(std::string("program did not link: ") + buffer);
  }
  // glUniform1i writes to the program in use, so this must come before the loop. The program stays
  // in use afterwards.
  glUseProgram(pipeline->program);
  GLint unit = 0;
  for (const auto& pair : fragment->sampler_pairs) {
    const GLint location = glGetUniformLocation(pipeline->program, pair.uniform_name.c_str());
    if (location >= 0) glUniform1i(location, unit);
    // The unit advances even when the linker dropped the uniform and its location is -1, so an
    // entry's unit equals its index. With three pairs and the second unused, the third still gets
    // unit 2.
    pipeline->units.push_back({unit++, pair});
  }
  pipeline->valid = true;
  return RenderPipeline(pipeline);
}

}  // namespace qiro::gpu
