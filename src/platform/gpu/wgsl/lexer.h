#pragma once
// Splits WGSL text into tokens with their line and column.
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/wgsl/ast.h"
#include "platform/system/result.h"

namespace qiro::gpu::wgsl {

struct Token {
  enum class Kind { Identifier, Integer, Float, Punct, End };
  Kind kind = Kind::End;
  std::string text;
  SourcePos pos;
};

Result<std::vector<Token>> tokenize(std::string_view source);

std::string format_error(SourcePos pos, const std::string& message);

}  // namespace qiro::gpu::wgsl
