#pragma once
// The streaming encoder's life: start, finish, cancel. The start is shared
// with the native bake, which writes its rendered frames into the same table.
#include <cstdint>
#include <string>
#include <string_view>

#include "bake/ffmpeg_child.h"
#include "bake/output_bake_processes.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

// Starts ffmpeg for the folder and answers the path of its "output.mp4".
// A folder that takes no write (read-only, or its disk full) is refused
// first: "failed to write to output bake folder: {}" with the system's text.
// Every progress line is sent to the pages as "output-bake-progress"
// {outputId, directory, outTimeMs}.
Result<std::string> spawn_output_bake_encoder(webview::Host& app, std::string_view directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              OutputBakeProcesses& processes,
                                              RawFrameFormat format = RawFrameFormat::Rgba);

// The refusals of that start, checked without starting anything or leaving
// a trace: size, rate, folder, its write check, an encoder already running
// for the folder.
// Answers the folder's table key.
Result<std::string> check_output_bake_encoder_start(webview::Host& app, std::string_view directory, uint32_t width,
                                             uint32_t height, double fps, OutputBakeProcesses& processes);

// The folder's encoder, when one runs: "output bake encoder is not running"
// otherwise.
Result<std::shared_ptr<OutputBakeEncoder>> running_encoder(OutputBakeProcesses& processes, const std::string& key);

// Closes the encoder's input, waits for ffmpeg and answers the finished
// video's path; a failed ffmpeg removes the video and answers its log.
Result<std::string> finish_output_bake_encoding(webview::Host& app, std::string_view directory,
                                                OutputBakeProcesses& processes);

// Kills the folder's streaming encoder (and removes its partial video), else
// its frame encode; true when something was running.
Result<bool> cancel_output_bake_process(webview::Host& app, std::string_view directory,
                                        OutputBakeProcesses& processes);

}  // namespace qiro::bake
