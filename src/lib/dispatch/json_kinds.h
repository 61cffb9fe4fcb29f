#pragma once
// Conversion of one JSON value to an argument kind. Failures are the bare
// cause texts ("invalid type: ..., expected u32"); the argument reader wraps
// them with the key and the command.
//
// Integer kinds take only numbers written without fraction or exponent (the
// parser keeps them apart from floating-point ones), so 30.0 is refused as a
// u32 while 30 is taken as an f64.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dispatch/video_proxy_kind.h"
#include "platform/system/result.h"

namespace qiro::dispatch {

Result<std::string> json_to_string(const nlohmann::json& value);
Result<bool> json_to_bool(const nlohmann::json& value);
Result<uint32_t> json_to_u32(const nlohmann::json& value);
Result<uint64_t> json_to_u64(const nlohmann::json& value);
Result<int64_t> json_to_i64(const nlohmann::json& value);
Result<double> json_to_f64(const nlohmann::json& value);
Result<std::vector<uint32_t>> json_to_u32_array(const nlohmann::json& value);
Result<std::vector<nlohmann::json>> json_to_json_array(const nlohmann::json& value);
// A variant by its name, or an object with the name as its single key and null.
Result<VideoProxyKind> json_to_video_proxy_kind(const nlohmann::json& value);

}  // namespace qiro::dispatch
