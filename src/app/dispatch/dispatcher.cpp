/*
 * Maps command names to bound bodies and starts the one a request asks for. The table is built
 * once and then only read, so both the calling thread and pool tasks can use its entries without a
 * lock. A request is looked up by name, then its handler runs at once or inside a submitted task;
 * either way the handler reads the arguments, runs the body and sends the result or error through
 * the responder. The boolean returned to the host therefore tells only whether the name was known,
 * not whether the command succeeded.
 */
#include "app/dispatch/dispatcher.h"

#include <utility>

#include "bake/bake_folder.h"
#include "bake/frame_file_bake.h"
#include "bake/streaming_commands.h"
#include "media_tools/media_tool_commands.h"
#include "system_commands/file_commands.h"
#include "system_commands/system_commands.h"
#include "windows/displays.h"
#include "windows/main_window.h"
#include "windows/output_window_closing.h"
#include "windows/projection_output_window.h"
#include "native_engine/engine_commands.h"
#include "native_engine/native_bake_commands.h"

namespace qiro::dispatch {

namespace {

using enum Runs;

// Keys pair with body parameters by position. A wrong count stops the build, and a wrong name for
// an injected parameter throws when the table is built, but a misspelled payload key passes both
// checks and shows up only when a request is read. The "request" of start_native_output_bake is
// such a payload key, since a raw request could not stand before other parameters; in
// write_output_bake_raw_frame it comes last. Names and keys are kept as views, so they must be
// literals or live as long as the table. A name listed twice would silently keep one entry.
std::unordered_map<std::string_view, Command> build_command_table() {
  // Arguments in reading order: the first one that cannot be read decides the error.
  return {
      {"get_displays", bind<&windows::get_displays>(MainThread, "app")},
      {"read_image_file", bind<&system_commands::read_image_file>(MainThread, "path")},
      {"get_system_fonts", bind<&system_commands::get_system_fonts>(MainThread)},
      {"check_media_tools", bind<&media_commands::check_media_tools>(MainThread, "app")},
      {"open_external_url", bind<&system_commands::open_external_url>(MainThread, "url")},
      {"open_cache_folder", bind<&media_commands::open_cache_folder>(MainThread, "app", "cacheKind")},
      {"media_path_exists", bind<&system_commands::media_path_exists>(MainThread, "path")},
      {"list_preset_media", bind<&media_commands::list_preset_media>(MainThread, "app")},
      {"save_project_file", bind<&system_commands::save_project_file>(MainThread, "path", "contents")},
      {"load_project_file", bind<&system_commands::load_project_file_opening_media>(MainThread, "app", "path")},
      {"create_video_proxy",
       bind<&media_commands::create_video_proxy>(Task, "app", "sourcePath", "maxHeight", "proxyKind")},
      {"clear_cache_folder", bind<&media_commands::clear_cache_folder>(MainThread, "app", "cacheKind")},
      {"encode_output_bake",
       bind<&bake::encode_output_bake>(Task, "app", "blocking", "directory", "fps", "processes")},
      {"get_media_metadata", bind<&media_commands::get_media_metadata>(Task, "app", "blocking", "sourcePath")},
      {"clear_video_proxies", bind<&media_commands::clear_video_proxies>(MainThread, "app")},
      {"prepare_output_bake",
       bind<&bake::prepare_output_bake_folder>(MainThread, "app", "projectId", "outputId", "sequenceId", "duration",
                                           "fps", "width", "height")},
      {"restore_main_window", bind<&windows::restore_main_window>(MainThread, "app")},
      {"init_native_renderer", bind<&init_native_renderer>(MainThread, "app", "windowLabel", "state")},
      {"get_system_ram_bytes", bind<&system_commands::get_system_ram_bytes>(MainThread)},
      {"close_native_renderer", bind<&close_native_renderer>(Task, "blocking", "windowLabel", "state")},
      {"pause_native_renderer", bind<&pause_native_renderer>(MainThread, "state", "windowLabel")},
      {"resume_native_renderer", bind<&resume_native_renderer>(MainThread, "state", "windowLabel")},
      {"optimize_video_to_hap", bind<&media_commands::optimize_video_to_hap>(Task, "app", "sourcePath", "targetKind")},
      {"cancel_video_proxy",
       bind<&media_commands::cancel_video_proxy>(MainThread, "sourcePath", "maxHeight", "proxyKind")},
      {"cancel_hap_conversion", bind<&media_commands::cancel_hap_conversion>(MainThread, "sourcePath", "targetKind")},
      {"preview_diagnostic_log", bind<&system_commands::preview_diagnostic_log>(MainThread, "message", "details")},
      {"update_native_timeline", bind<&update_native_timeline>(MainThread, "state", "timelineState")},
      {"shutdown_native_engine", bind<&shutdown_native_engine>(MainThread, "state")},
      {"get_native_diagnostics", bind<&get_native_diagnostics>(MainThread, "state")},
      {"open_video_proxy_folder", bind<&media_commands::open_video_proxy_folder>(MainThread, "app")},
      {"write_output_bake_frame",
       bind<&bake::write_output_bake_frame>(MainThread, "app", "directory", "frameIndex", "pngDataUrl")},
      {"delete_video_proxy_file", bind<&media_commands::delete_video_proxy_file>(MainThread, "app", "proxyPath")},
      {"start_native_output_bake",
       bind<&start_native_output_bake>(MainThread, "app", "request", "state", "processes")},
      {"detect_media_alpha_frame",
       bind<&media_commands::detect_media_alpha_frame>(Task, "app", "blocking", "sourcePath")},
      {"start_output_bake_encoder",
       bind<&bake::start_output_bake_encoder>(MainThread, "app", "directory", "outputId", "width", "height", "fps",
                                                 "pixelFormat", "processes")},
      {"finish_native_output_bake",
       bind<&finish_native_output_bake>(MainThread, "app", "directory", "state", "processes")},
      {"cancel_native_output_bake",
       bind<&cancel_native_output_bake>(MainThread, "app", "directory", "state", "processes")},
      {"finish_output_bake_encoder",
       bind<&bake::finish_output_bake_encoder>(MainThread, "app", "directory", "processes")},
      {"get_existing_video_proxies",
       bind<&media_commands::get_existing_video_proxies>(Task, "app", "blocking", "sourcePath",
                                                              "maxHeights", "proxyKind")},
      {"write_output_bake_raw_frame",
       bind<&bake::write_output_bake_raw_frame>(MainThread, "app", "processes", "request")},
      // The page cancels both roads with it: a native bake's scene ends too.
      {"cancel_output_bake_encoding",
       bind<&cancel_native_output_bake>(MainThread, "app", "directory", "state", "processes")},
      {"open_projection_output_window",
       bind<&windows::open_projection_output_window>(Task, "app", "displayId", "deferVisibilityUntilNativePresent")},
      {"append_output_bake_profile_log",
       bind<&bake::append_output_bake_profile_log>(MainThread, "app", "directory", "entries")},
      {"set_decoder_cache_budget_bytes",
       bind<&set_decoder_cache_budget_bytes>(MainThread, "state", "budgetBytes")},
      {"render_native_output_bake_frame",
       bind<&render_native_output_bake_frame>(MainThread, "app", "directory", "outputId", "width", "height",
                                              "frameIndex", "targetTime", "timelineState", "state", "processes")},
      {"close_projection_output_windows", bind<&windows::close_projection_output_windows>(MainThread, "app")},
  };
}

}  // namespace

const std::unordered_map<std::string_view, Command>& command_table() {
  // Built on the first call, and the language makes concurrent first calls wait for it. If a
  // binding throws, the exception reaches that caller and the next call tries again.
  static const auto table = build_command_table();
  return table;
}

bool invoke_dispatcher(webview::IpcRequest&& request, DispatchContext& context) {
  const auto& table = command_table();
  auto found = table.find(request.command);
  // This must stay ahead of every move from the request, because the host still needs it whole to
  // answer an unknown name.
  if (found == table.end()) return false;
  // Taken from the table's key and not from the request, which is moved away below while the
  // handler still uses the name for its error texts.
  const std::string_view name = found->first;
  // The reference stays valid for a task that runs later, because the table is static and const.
  const Command& command = found->second;
  if (command.runs == Runs::MainThread) {
    // The body runs to its end before this returns, so a slow one holds up the calling thread.
    // Unreadable arguments and standard exceptions are turned into rejections inside the handler.
    command.handle(name, command.keys, std::move(request), context);
    return true;
  }
  // The whole request moves into the task; its arguments are read there.
  context.tasks.submit([name, &command, &context, request = std::move(request)]() mutable {
    // The lambda is mutable so that the captured request can be moved out, which also means it can
    // do its work only once. The context is captured by reference, so the struct itself must
    // outlive the queued tasks, not just the objects it refers to.
    command.handle(name, command.keys, std::move(request), context);
  });
  // The task may not have started yet; its outcome reaches the page only through the responder.
  return true;
}

}  // namespace qiro::dispatch
