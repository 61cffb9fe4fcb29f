#pragma once
// Resolves types, infers the types of let and var, gives abstract literals
// their concrete types (GLSL converts nothing implicitly) and checks the
// entry points' interfaces.
#include "platform/gpu/wgsl/ast.h"
#include "platform/system/result.h"

namespace qiro::gpu::wgsl {

Result<void> check(Module& module);

const StructDecl* find_struct(const Module& module, const std::string& name);
const Function* find_function(const Module& module, const std::string& name);
const GlobalVar* find_global(const Module& module, const std::string& name);

}  // namespace qiro::gpu::wgsl
