/*
 * Runs parsing and then checking, stopping at the first failure; the module is held as mutable
 * until check succeeds and only then shared as const.
 */
#include "platform/gpu/wgsl/translator.h"

#include "platform/gpu/wgsl/checker.h"
#include "platform/gpu/wgsl/parser.h"

namespace qiro::gpu::wgsl {

Result<std::shared_ptr<const Module>> translate(std::string_view source) {
  auto parsed = parse(source);
  if (!parsed) return make_error(parsed.error());
  auto module = std::make_shared<Module>(std::move(parsed.value()));
  if (auto checked = check(*module); !checked) return make_error(checked.error());
  return std::shared_ptr<const Module>(std::move(module));
}

}  // namespace qiro::gpu::wgsl
