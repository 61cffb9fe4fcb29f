#pragma once
// WGSL text to a checked module, ready for emit_stage.
#include <memory>
#include <string_view>

#include "platform/gpu/wgsl/ast.h"
#include "platform/system/result.h"

namespace qiro::gpu::wgsl {

Result<std::shared_ptr<const Module>> translate(std::string_view source);

}  // namespace qiro::gpu::wgsl
