#pragma once
// The raw request of a command that reads its payload itself: the payload
// (JSON value or bytes) and the request headers, names in lower case.
#include <map>
#include <string>

#include "platform/webview/host.h"

namespace qiro::webview {

struct RawCommandRequest {
  webview::Payload payload;
  std::map<std::string, std::string> headers;
};

}  // namespace qiro::webview
