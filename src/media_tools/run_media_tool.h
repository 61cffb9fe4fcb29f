#pragma once
// Running ffmpeg or ffprobe to completion: argument list only, standard input
// from the null device, both output streams drained together, the child
// always reaped.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

// How long a probe (metadata, alpha) may take before its tool is stopped: a
// source that never ends must not hold a worker for ever.
inline constexpr std::chrono::seconds kProbeTimeLimit{30};

// Starts `program` (located for `tool_name`) with `args` and waits for it,
// or, with a time limit, until it passes. Fails when it cannot be started:
// "failed to run {tool}: {system text}", and when the limit passed: "{tool}
// did not finish within {seconds} s and was stopped".
Result<process::CapturedRun> run_media_tool_captured(std::string_view tool_name,
                                                     const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     std::optional<std::chrono::seconds> time_limit = std::nullopt,
                                                     process::RunStopper* stopper = nullptr);

// "{tool} failed: {standard error}" (decoded as UTF-8, invalid bytes
// replaced, neither trimmed nor shortened), and on a line of its own "{tool}
// was killed by signal {n}" when a signal ended it.
std::string media_tool_failure_text(std::string_view tool_name, std::string_view stderr_bytes,
                                    const process::ExitStatus& status);

// As run_media_tool_captured, and a non-zero exit fails with
// media_tool_failure_text. Answers the captured standard output.
Result<std::string> run_media_tool(std::string_view tool_name, const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   std::optional<std::chrono::seconds> time_limit = std::nullopt,
                                   process::RunStopper* stopper = nullptr);

// True when `program -version` could be started and exited with code 0.
bool media_tool_version(const std::filesystem::path& program);

// Whether ffmpeg and ffprobe are usable, for the front end's warning label.
struct MediaToolsStatus {
  bool ffmpeg = false;
  bool ffprobe = false;
};

nlohmann::ordered_json to_ordered_json(const MediaToolsStatus& status);

}  // namespace qiro
