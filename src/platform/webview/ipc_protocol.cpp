/*
 * Turns the pieces of a page's HTTP-like request (path, content type, body, headers) into the
 * command name and payload that the router works with, and turns the outcome back into a status
 * and body. The functions keep no state and do not call one another, except that header names must
 * pass through lower_case_headers before ipc_origin_allowed can find them.
 */
#include "platform/webview/ipc_protocol.h"

#include <algorithm>
#include <cctype>

#include "platform/system/json_depth.h"
#include "platform/webview/percent_encoding.h"

namespace qiro::webview {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string ipc_body_too_large_text() {
  // With the present limit of 512 * 1024 * 1024 the text names 536870912 bytes.
  return "ipc request body is too large: limit is " + std::to_string(kMaxIpcBodyBytes) + " bytes";
}

std::string ipc_body_too_deep_text() {
  return "ipc request body is nested too deeply: limit is " + std::to_string(kJsonDepthLimit) + " levels";
}

std::optional<std::string> ipc_command_of_path(std::string_view path) {
  if (!path.starts_with(kIpcPathPrefix)) return std::nullopt;
  // "/__ipc/plugin%3Awindow%7Cminimize" gives "plugin:window|minimize"; a bare "/__ipc/" gives an
  // empty name, not nullopt.
  return percent_decode(path.substr(kIpcPathPrefix.size()));
}

Result<Payload> ipc_payload(std::string_view content_type, std::vector<uint8_t> body) {
  // Parameters are cut off first, so "Application/JSON; charset=utf-8" compares as
  // "application/json"; without a semicolon, substr up to npos keeps the whole text.
  const std::string media_type = lower(trim(content_type.substr(0, content_type.find(';'))));
  // Tested before the empty-body rule: an empty binary body stays an empty byte vector and does
  // not become a JSON object.
  if (media_type == "application/octet-stream") return Payload(std::move(body));
  if (body.empty()) return Payload(nlohmann::json::object());
  auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) return make_error("ipc request body is not valid JSON");
  // Parsing and dropping never recurse; what the commands do with the value may.
  if (!json_depth_within(parsed)) return make_error(ipc_body_too_deep_text());
  return Payload(std::move(parsed));
}

std::map<std::string, std::string> lower_case_headers(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : headers) {
    // When the name is already there, emplace changes nothing and returns the existing entry, so
    // "X-A: 1" followed by "x-a: 2" ends as "1, 2".
    auto [it, inserted] = out.emplace(lower(name), value);
    if (!inserted) it->second += ", " + value;  // repeated headers join as HTTP folds them
  }
  return out;
}

bool ipc_origin_allowed(const std::map<std::string, std::string>& headers, std::string_view view_uri) {
  // The trailing slash ends the host name; without it a longer host that merely begins with
  // "localhost" would match too.
  const std::string page_prefix = std::string(kAppOrigin) + "/";
  if (!view_uri.starts_with(page_prefix)) return false;
  if (auto origin = headers.find("origin"); origin != headers.end() && origin->second != kAppOrigin) return false;
  if (auto referer = headers.find("referer"); referer != headers.end() && !referer->second.starts_with(page_prefix))
    return false;
  return true;
}

IpcAnswer ipc_answer(bool ok, std::string json_body) { return {ok ? 200 : 400, std::move(json_body)}; }

}  // namespace qiro::webview
