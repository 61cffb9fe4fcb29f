#pragma once
#include <string>
#include <string_view>

namespace qiro::webview {

// The MIME type of a file by its extension (letter case ignored);
// application/octet-stream when unknown.
std::string mime_type_of(std::string_view path);

}  // namespace qiro::webview
