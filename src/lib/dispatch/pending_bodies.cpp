/*
 * Stands in for the two native bake commands: both ignore their arguments and fail with a text
 * that names the command.
 */
#include "lib/dispatch/pending_bodies.h"

namespace qiro::dispatch::pending {

// Answers a bare Error, so one helper serves both bodies although their Results hold different
// value types.
Error not_available(std::string_view command) {
  return make_error(std::string(command) + " is not available in this build");
}

Result<std::string> start_native_output_bake(Host&, NativeOutputBakeStartRequest, NativeEngineState&,
                                             OutputBakeProcesses&) {
  return not_available("start_native_output_bake");
}
Result<Nothing> render_native_output_bake_frame(Host&, std::string, std::string, uint32_t, uint32_t, int64_t, double,
                                                NativeEngineState&, OutputBakeProcesses&) {
  return not_available("render_native_output_bake_frame");
}

}  // namespace qiro::dispatch::pending
