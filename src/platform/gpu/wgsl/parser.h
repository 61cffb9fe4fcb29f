#pragma once
// Parses the WGSL subset into a Module; anything outside the subset is an
// error naming its line and column.
#include <string_view>

#include "platform/gpu/wgsl/ast.h"
#include "platform/system/result.h"

namespace qiro::gpu::wgsl {

Result<Module> parse(std::string_view source);

}  // namespace qiro::gpu::wgsl
