#pragma once
// The one web address the program opens in the user's browser, compared
// exactly.
namespace qiro::config {

inline constexpr const char* kAllowedExternalUrl = "https://qiro.example/";

}  // namespace qiro::config
