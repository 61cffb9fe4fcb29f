#pragma once
// Running ffmpeg or ffprobe to completion: argument list only, standard input
// from the null device, both output streams drained together, the child
// always reaped.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

// Starts `program` (located for `tool_name`) with `args` and waits for it.
// Fails only when it cannot be started: "failed to run {tool}: {system text}".
Result<process::CapturedRun> run_media_tool_captured(std::string_view tool_name,
                                                     const std::filesystem::path& program,
                                                     const std::vector<std::string>& args);

// As above, and a non-zero exit fails with "{tool} failed: {standard error}"
// (decoded as UTF-8, invalid bytes replaced, neither trimmed nor shortened).
// Answers the captured standard output.
Result<std::string> run_media_tool(std::string_view tool_name, const std::filesystem::path& program,
                                   const std::vector<std::string>& args);

// Locates `tool_name` and runs it as run_media_tool does.
Result<std::string> run_located_media_tool(std::string_view tool_name, const std::vector<std::string>& args);

// True when `program -version` could be started and exited with code 0.
bool media_tool_version(const std::filesystem::path& program);

}  // namespace qiro
