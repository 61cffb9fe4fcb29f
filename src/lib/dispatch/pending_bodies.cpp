#include "lib/dispatch/pending_bodies.h"

namespace qiro::dispatch::pending {

Error not_available(std::string_view command) {
  return make_error(std::string(command) + " is not available in this build");
}

Result<RecordAnswer> check_media_tools(Host&) { return not_available("check_media_tools"); }
Result<Nothing> open_cache_folder(Host&, std::string) { return not_available("open_cache_folder"); }
Result<RecordAnswer> list_preset_media(Host&) { return not_available("list_preset_media"); }
Result<std::string> create_video_proxy(Host&, std::string, uint32_t, std::optional<VideoProxyKind>) {
  return not_available("create_video_proxy");
}
Result<Nothing> clear_cache_folder(Host&, std::string) { return not_available("clear_cache_folder"); }
Result<nlohmann::json> get_media_metadata(Host&, std::string) { return not_available("get_media_metadata"); }
Result<Nothing> clear_video_proxies(Host&) { return not_available("clear_video_proxies"); }
Result<Nothing> init_native_renderer(Host&, std::string, NativeEngineState&) {
  return not_available("init_native_renderer");
}
Result<Nothing> close_native_renderer(std::string, NativeEngineState&) {
  return not_available("close_native_renderer");
}
Result<std::string> optimize_video_to_hap(Host&, std::string, std::string) {
  return not_available("optimize_video_to_hap");
}
Result<Nothing> update_native_timeline(NativeEngineState&, NativeTimelineState) {
  return not_available("update_native_timeline");
}
Result<Nothing> shutdown_native_engine(NativeEngineState&) { return not_available("shutdown_native_engine"); }
Result<NativeDiagnosticsSnapshot> get_native_diagnostics(NativeEngineState&) {
  return not_available("get_native_diagnostics");
}
Result<Nothing> open_video_proxy_folder(Host&) { return not_available("open_video_proxy_folder"); }
Result<Nothing> delete_video_proxy_file(Host&, std::string) { return not_available("delete_video_proxy_file"); }
Result<std::string> start_native_output_bake(Host&, NativeOutputBakeStartRequest, NativeEngineState&,
                                             OutputBakeProcesses&) {
  return not_available("start_native_output_bake");
}
Result<bool> detect_media_alpha_frame(Host&, std::string) { return not_available("detect_media_alpha_frame"); }
Result<RecordAnswer> get_existing_video_proxies(Host&, std::string, std::vector<uint32_t>,
                                                std::optional<VideoProxyKind>) {
  return not_available("get_existing_video_proxies");
}
Result<Nothing> set_decoder_cache_budget_bytes(NativeEngineState&, uint64_t) {
  return not_available("set_decoder_cache_budget_bytes");
}
Result<Nothing> render_native_output_bake_frame(Host&, std::string, std::string, uint32_t, uint32_t, int64_t, double,
                                                NativeEngineState&, OutputBakeProcesses&) {
  return not_available("render_native_output_bake_frame");
}

}  // namespace qiro::dispatch::pending
