#pragma once
// Writes one stage of a checked module as GLSL ES 3.00, with what the GL
// back end needs to bind it: vertex input locations and the texture/sampler
// pairs, each of which becomes one combined sampler uniform.
#include <string>
#include <vector>

#include "platform/gpu/wgsl/ast.h"
#include "platform/system/result.h"

namespace qiro::gpu::wgsl {

struct SamplerPair {
  std::string uniform_name;
  int texture_group = 0;
  int texture_binding = 0;
  int sampler_group = 0;
  int sampler_binding = 0;
};

struct VertexInput {
  int location = 0;
  Type type;
};

struct StageProgram {
  std::string glsl;
  std::vector<VertexInput> vertex_inputs;  // vertex stage only
  std::vector<SamplerPair> sampler_pairs;  // the whole module's, the same in every stage
};

// Every texture/sampler pair that textureSample uses anywhere in the module.
std::vector<SamplerPair> collect_sampler_pairs(const Module& module);

Result<StageProgram> emit_stage(const Module& module, Stage stage, const std::string& entry_point);

}  // namespace qiro::gpu::wgsl
