#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qiro::webview {

// Decodes %XX escapes; nothing when an escape is malformed. "+" stays "+".
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace qiro::webview
