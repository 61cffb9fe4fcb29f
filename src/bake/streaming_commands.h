#pragma once
// The command bodies of the streaming bake: start, one raw frame, finish,
// cancel. The native bake's finish and cancel commands share these bodies.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "bake/output_bake_processes.h"
#include "platform/webview/raw_command_request.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

inline constexpr const char* kBakeDirectoryHeader = "x-output-bake-directory";

Result<std::string> start_output_bake_encoder(webview::Host& app, std::string directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              std::optional<std::string> pixel_format, OutputBakeProcesses& processes);

// The bake folder the header names. Header values are ASCII, so the page
// percent-encodes the folder (a home folder may have a Korean name); a value
// that is not valid percent-encoding is taken as it is.
Result<std::string> bake_directory_from_headers(const std::map<std::string, std::string>& headers);

// One raw frame from the page, in the layout its encoder was started with,
// straight from the request body into the encoder's standard input.
Result<std::monostate> write_output_bake_raw_frame(webview::Host& app, OutputBakeProcesses& processes,
                                                   webview::RawCommandRequest request);

Result<std::string> finish_output_bake_encoder(webview::Host& app, std::string directory,
                                               OutputBakeProcesses& processes);

}  // namespace qiro::bake
