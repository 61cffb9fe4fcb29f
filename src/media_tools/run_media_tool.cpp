/*
 * Runs an external tool and sorts the outcome into layers. The captured run fails only when the
 * tool could not be started or ran out of time; run_media_tool builds on it and also turns a bad
 * exit into an error text. Callers for whom a bad exit is a meaningful answer use the lower layer.
 */
#include "media_tools/run_media_tool.h"

#include "platform/system/utf8.h"

namespace qiro {

Result<process::CapturedRun> run_media_tool_captured(std::string_view tool_name,
                                                     const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     std::optional<std::chrono::seconds> time_limit,
                                                     process::RunStopper* stopper) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  // The program's own path takes the first place, as argv expects; the arguments follow unchanged.
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = process::run_capturing(argv, time_limit, stopper);
  if (!run) return make_error("failed to run " + std::string(tool_name) + ": " + run.error());
  if (run->timed_out) {
    return make_error(std::string(tool_name) + " did not finish within " + std::to_string(time_limit->count()) +
                      " s and was stopped");
  }
  // A non-zero exit or a death by signal still counts as a successful call here, so callers must
  // look at the status.
  return run;
}

std::string media_tool_failure_text(std::string_view tool_name, std::string_view stderr_bytes,
                                    const process::ExitStatus& status) {
  std::string text = std::string(tool_name) + " failed: " + utf8_lossy(stderr_bytes);
  if (status.signal) {
    // Standard error "bad input" and signal 9 give "ffmpeg failed: bad input", a line break, then
    // "ffmpeg was killed by signal 9". No second break is added when the output already ends with
    // one.
    if (!stderr_bytes.empty() && stderr_bytes.back() != '\n') text += '\n';
    text += std::string(tool_name) + " was killed by signal " + std::to_string(*status.signal);
  }
  return text;
}

Result<std::string> run_media_tool(std::string_view tool_name, const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   std::optional<std::chrono::seconds> time_limit, process::RunStopper* stopper) {
  auto run = run_media_tool_captured(tool_name, program, args, time_limit, stopper);
  if (!run) return make_error(run.error());
  if (!run->status.success()) return make_error(media_tool_failure_text(tool_name, run->stderr_bytes, run->status));
  // Standard error is dropped on success, so a tool's warnings do not reach the caller.
  return std::move(run->stdout_bytes);
}

bool media_tool_version(const std::filesystem::path& program) {
  auto run = process::run_capturing({program.string(), "-version"});
  return run && run->status.success();
}

nlohmann::ordered_json to_ordered_json(const MediaToolsStatus& status) {
  return nlohmann::ordered_json{{"ffmpeg", status.ffmpeg}, {"ffprobe", status.ffprobe}};
}

}  // namespace qiro
