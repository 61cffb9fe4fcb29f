#include "lib/dispatch/pending_bodies.h"

namespace qiro::dispatch::pending {

Error not_available(std::string_view command) {
  return make_error(std::string(command) + " is not available in this build");
}

Result<Nothing> init_native_renderer(Host&, std::string, NativeEngineState&) {
  return not_available("init_native_renderer");
}
Result<Nothing> close_native_renderer(std::string, NativeEngineState&) {
  return not_available("close_native_renderer");
}
Result<Nothing> update_native_timeline(NativeEngineState&, NativeTimelineState) {
  return not_available("update_native_timeline");
}
Result<Nothing> shutdown_native_engine(NativeEngineState&) { return not_available("shutdown_native_engine"); }
Result<NativeDiagnosticsSnapshot> get_native_diagnostics(NativeEngineState&) {
  return not_available("get_native_diagnostics");
}
Result<std::string> start_native_output_bake(Host&, NativeOutputBakeStartRequest, NativeEngineState&,
                                             OutputBakeProcesses&) {
  return not_available("start_native_output_bake");
}
Result<Nothing> set_decoder_cache_budget_bytes(NativeEngineState&, uint64_t) {
  return not_available("set_decoder_cache_budget_bytes");
}
Result<Nothing> render_native_output_bake_frame(Host&, std::string, std::string, uint32_t, uint32_t, int64_t, double,
                                                NativeEngineState&, OutputBakeProcesses&) {
  return not_available("render_native_output_bake_frame");
}

}  // namespace qiro::dispatch::pending
