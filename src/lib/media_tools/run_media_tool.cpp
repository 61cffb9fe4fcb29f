/*
 * Runs media tools in layers: the captured run reports only start failures, run_media_tool adds
 * the exit check, and the located form finds the program first. The version probe stands apart and
 * reduces everything to a bool.
 */
#include "lib/media_tools/run_media_tool.h"

#include "lib/media_tools/locate_media_tool.h"
#include "lib/media_tools/utf8_lossy.h"

namespace qiro {

Result<process::CapturedRun> run_media_tool_captured(std::string_view tool_name,
                                                     const std::filesystem::path& program,
                                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  // The program's own path goes first, as argv[0], ahead of the caller's arguments.
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = process::run_capturing(argv);
  if (!run) return make_error("failed to run " + std::string(tool_name) + ": " + run.error());
  // The exit status is not looked at here; callers that care must check it themselves.
  return run;
}

Result<std::string> run_media_tool(std::string_view tool_name, const std::filesystem::path& program,
                                   const std::vector<std::string>& args) {
  auto run = run_media_tool_captured(tool_name, program, args);
  if (!run) return make_error(run.error());
  if (!run->status.success()) {
    // Standard error may hold bytes that are not UTF-8, so it is decoded before it joins the
    // message.
    return make_error(std::string(tool_name) + " failed: " + utf8_lossy(run->stderr_bytes));
  }
  // Standard output is handed over as raw bytes, without decoding.
  return std::move(run->stdout_bytes);
}

Result<std::string> run_located_media_tool(std::string_view tool_name, const std::vector<std::string>& args) {
  return run_media_tool(tool_name, locate_media_tool(tool_name), args);
}

bool media_tool_version(const std::filesystem::path& program) {
  auto run = process::run_capturing({program.string(), "-version"});
  return run && run->status.success();
}

}  // namespace qiro
