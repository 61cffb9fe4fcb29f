/*
 * Collects validation errors under a mutex, guards operations against a context that is not
 * current, and supplies the bodies of the handle templates.
 */
#include <cstdio>

#include "platform/gpu/internal/state.h"

namespace qiro::gpu {

void ValidationSink::report(const std::string& message) {
  std::lock_guard lock(mutex_);
  ++report_.count;
  report_.last_message = message;
  std::fprintf(stderr, "[gpu] validation error: %s\n", message.c_str());
}

ValidationReport ValidationSink::snapshot() const {
  std::lock_guard lock(mutex_);
  return report_;
}

// Reports and returns false rather than throwing, so the caller must stop on false.
bool DeviceState::require_current(const char* operation) {
  if (gl->is_current_here()) return true;
  report(std::string(operation) + ": the GPU context is not current on this thread (no ContextScope)");
  return false;
}

template <class State>
bool Handle<State>::valid() const {
  return state_ && state_->valid;
}

template <class State>
const std::string& Handle<State>::label() const {
  // An empty handle has no label to refer to, so it returns a reference to this static string,
  // which outlives the call.
  static const std::string none;
  return state_ ? state_->label : none;
}

// The template bodies exist only in this source file, so a new state type needs its own line here
// or its uses fail to link.
template class Handle<TextureState>;
template class Handle<TextureViewState>;
template class Handle<SamplerState>;
template class Handle<BufferState>;
template class Handle<BindGroupLayoutState>;
template class Handle<BindGroupState>;
template class Handle<PipelineLayoutState>;
template class Handle<ShaderModuleState>;
template class Handle<RenderPipelineState>;
template class Handle<CommandBufferState>;

}  // namespace qiro::gpu
