#pragma once
// Reading a page's IPC request and writing its answer, apart from WebKit so
// it can be tested alone.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::webview {

inline constexpr const char* kAppOrigin = "qiro://localhost";
inline constexpr std::string_view kIpcPathPrefix = "/__ipc/";
// Big enough for a raw 8K RGBA frame.
inline constexpr size_t kMaxIpcBodyBytes = 512u * 1024u * 1024u;

std::string ipc_body_too_large_text();
std::string ipc_body_too_deep_text();

// The command of an IPC path ("/__ipc/<percent-encoded command>"); nothing
// for any other path or a malformed escape.
std::optional<std::string> ipc_command_of_path(std::string_view path);

// application/octet-stream gives raw bytes; anything else is read as JSON (an
// empty body as an empty object), refused when nested deeper than
// kJsonDepthLimit.
Result<Payload> ipc_payload(std::string_view content_type, std::vector<uint8_t> body);

std::map<std::string, std::string> lower_case_headers(const std::vector<std::pair<std::string, std::string>>& headers);

// Only our own pages may call. WebKit sends no Origin on a same-origin request
// of a custom scheme, so: an Origin, when present, must be the app origin
// exactly; a Referer, when present, must lie on it; and the calling view must
// show a page of it.
bool ipc_origin_allowed(const std::map<std::string, std::string>& lower_case_headers, std::string_view view_uri);

struct IpcAnswer {
  int status;
  std::string body;  // JSON text
};
// The responder's (ok, JSON text) as the HTTP answer: 200, or 400 with the
// error text as a JSON string.
IpcAnswer ipc_answer(bool ok, std::string json_body);

}  // namespace qiro::webview
