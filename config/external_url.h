#pragma once
// The maker's web address: the only address the program opens in the browser.
#include <string_view>

namespace qiro::config {

inline constexpr std::string_view kAllowedExternalUrl = "https://qiro.example/";

}  // namespace qiro::config
