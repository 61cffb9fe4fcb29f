#pragma once
// The command bodies of the streaming bake (the raw frame is in raw_frame.h).
// The native bake's finish and cancel commands share these bodies.
#include <cstdint>
#include <optional>
#include <string>

#include "lib/bake/output_bake_processes.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

Result<std::string> start_output_bake_encoder(webview::Host& app, std::string directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              std::optional<std::string> pixel_format, OutputBakeProcesses& processes);
Result<std::string> finish_output_bake_encoder(webview::Host& app, std::string directory,
                                               OutputBakeProcesses& processes);
Result<bool> cancel_output_bake_encoding(webview::Host& app, std::string directory, OutputBakeProcesses& processes);

}  // namespace qiro::bake
