#pragma once
// One raw RGBA frame from the page, straight from the request body into the
// encoder's standard input.
#include <map>
#include <string>

#include "lib/bake/output_bake_processes.h"
#include "lib/dispatch/raw_command_request.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

inline constexpr const char* kBakeDirectoryHeader = "x-output-bake-directory";

// The bake folder the header names. Header values are ASCII, so the page
// percent-encodes the folder (a home folder may have a Korean name); a value
// that is not valid percent-encoding is taken as it is.
Result<std::string> bake_directory_from_headers(const std::map<std::string, std::string>& headers);

Result<std::monostate> write_output_bake_raw_frame(webview::Host& app, OutputBakeProcesses& processes,
                                                   dispatch::RawCommandRequest request);

}  // namespace qiro::bake
