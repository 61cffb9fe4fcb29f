#pragma once
// "output-bake-profile.log": the page's timing records of a bake, one compact
// JSON line each, appended across bakes of the same folder.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

// Answers the log's path. Lines written before a failed write stay.
Result<std::string> append_output_bake_profile_log(webview::Host& app, std::string directory,
                                                   std::vector<nlohmann::json> entries);

}  // namespace qiro::bake
