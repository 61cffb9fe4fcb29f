#pragma once
// The command that creates (or resets) the folder of one output's bake.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::bake {

struct PreparedOutputBake {
  std::string directory;
  std::string path;  // the folder's "output.mp4"
};

nlohmann::ordered_json to_ordered_json(const PreparedOutputBake& prepared);

// output-bakes/<project id>/<output id>, names sanitised; removes an earlier
// bake's "frames" and "output.mp4", writes the manifest, keeps the profile log.
Result<PreparedOutputBake> prepare_output_bake_folder(webview::Host& app, std::string project_id,
                                                      std::string output_id, std::string sequence_id,
                                                      double duration, double fps, uint32_t width,
                                                      uint32_t height);

}  // namespace qiro::bake
