/*
 * Carries out the layer commands a page sends. handle_plugin_command checks the grant, splits the
 * name and passes the request to the dialog, event or window handler, which reads its arguments
 * from the JSON payload and answers through the request's responder. Arguments of the wrong type
 * are treated as missing, so a handler either falls back to a default or rejects with a text.
 * Event and window commands are answered before the handler returns; dialog commands are answered
 * from the callback given to the dialog service.
 */
#include "platform/webview/plugin_commands.h"

#include <string_view>

#include "platform/system/utf8.h"

namespace qiro::webview {
namespace {

using nlohmann::json;

// Lets the handlers look up keys without checking the payload kind: raw bytes, arrays and plain
// values all read as an object without arguments. The reference points into the request or to the
// static empty object, so it must not outlive the request.
const json& payload_object(const IpcRequest& request) {
  static const json empty = json::object();
  const auto* value = std::get_if<json>(&request.payload);
  return value && value->is_object() ? *value : empty;
}

// A value of another type counts as absent, so {"title": 5} gives no title and no error.
std::optional<std::string> optional_string(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Lenient on purpose of shape: entries that are not objects and extensions that are not strings
// are skipped, while an entry without a name or extensions still yields a filter with those parts
// empty.
std::vector<FileFilter> read_filters(const json& args) {
  std::vector<FileFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return filters;
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    FileFilter filter;
    filter.name = optional_string(entry, "name").value_or("");
    if (auto exts = entry.find("extensions"); exts != entry.end() && exts->is_array()) {
      for (const auto& ext : *exts)
        if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Only the JSON value true counts; 1 and "true" read as false.
bool flag(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Success without a value is sent as JSON null, since the answer body has to be JSON text.
void answer(const Responder& responder, const Result<void>& result) {
  if (result) responder.resolve("null");
  else responder.reject(result.error());
}

// The page gets text: a name the system holds in another encoding would come
// back as a different path, so it is refused, named with its invalid bytes
// replaced.
const std::string* first_name_not_utf8(const std::vector<std::string>& paths) {
  for (const auto& path : paths)
    if (!is_valid_utf8(path)) return &path;
  return nullptr;
}

// The invalid bytes are still in this text; Responder::reject replaces them when it writes the
// JSON string.
std::string name_not_utf8_text(const std::string& path) { return "file name is not valid UTF-8: " + path; }

void handle_dialog(std::string_view name, Host& host, DialogService& dialogs, IpcRequest& request) {
  const json& args = payload_object(request);
  // Copied into the callbacks below because the dialog may finish after this function has returned
  // and the request is gone. The copy shares its answered state with the original.
  Responder responder = request.responder;
  if (name == "open") {
    OpenDialogOptions options{optional_string(args, "title"), optional_string(args, "defaultPath"), read_filters(args),
                              flag(args, "multiple"), flag(args, "directory")};
    const bool multiple = options.multiple;
    // The host is captured by reference, so it must outlive an open dialog.
    dialogs.open(request.window_label, options, [&host, responder, multiple](std::optional<std::vector<std::string>> paths) {
      if (!paths || paths->empty()) return responder.resolve("null");
      // Checked before any file is allowed, so one refused name rejects the whole choice. dump()
      // would also throw on invalid UTF-8.
      if (const auto* refused = first_name_not_utf8(*paths)) return responder.reject(name_not_utf8_text(*refused));
      // The files the user chose, wherever they lie, may be loaded by the
      // page; a chosen folder is not opened to it.
      for (const auto& path : *paths) (void)host.allow_asset_file(path);
      // The shape follows the option, not the number chosen: with multiple, one file gives
      // ["/a.png"]; without it, "/a.png".
      responder.resolve(multiple ? json(*paths).dump() : json(paths->front()).dump());
    });
  } else if (name == "save") {
    SaveDialogOptions options{optional_string(args, "title"), optional_string(args, "defaultPath"), read_filters(args)};
    dialogs.save(request.window_label, options, [responder](std::optional<std::string> path) {
      if (path && !is_valid_utf8(*path)) return responder.reject(name_not_utf8_text(*path));
      responder.resolve(path ? json(*path).dump() : "null");
    });
  } else {
    // Reached for names other than "open" and "save". The answer is null once the dialog calls
    // back, whatever the user pressed.
    MessageDialogOptions options{optional_string(args, "message").value_or(""), optional_string(args, "title"),
                                 optional_string(args, "kind").value_or("info")};
    dialogs.message(request.window_label, options, [responder] { responder.resolve("null"); });
  }
}

void handle_event(std::string_view name, Host& host, IpcRequest& request) {
  const json& args = payload_object(request);
  auto event = optional_string(args, "event");
  // Listeners live in the page; listen/unlisten only check that the page may,
  // and tell its window whether the page decides its close requests. The
  // page unlistens once its last handler of an event is gone.
  if (name == "listen" || name == "unlisten") {
    if (event && *event == kCloseRequestedEvent) {
      // set_page_decides_close belongs to the main thread, so these two commands must be handled
      // there. If the window has already gone, the page still gets its null.
      if (auto window = host.find_window(request.window_label)) window->set_page_decides_close(name == "listen");
    }
    return request.responder.resolve("null");
  }
  if (!event || event->empty()) return request.responder.reject("event name is missing");
  // The contains() test is needed because args is const, and operator[] on a const object requires
  // the key to exist. An event without a payload carries null.
  json payload = args.contains("payload") ? args["payload"] : json();
  if (name == "emit") return answer(request.responder, host.emit(*event, payload));
  auto target = optional_string(args, "target");
  if (!target) return request.responder.reject("event target is missing");
  // The target label comes from the page's arguments, so unlike the window commands this can reach
  // a window other than the caller's.
  answer(request.responder, host.emit_to(*target, *event, payload));
}

void handle_window(std::string_view name, Host& host, IpcRequest& request) {
  // Window commands act on the calling window only.
  auto window = host.find_window(request.window_label);
  // The label is the one recorded in the request, not an argument, and the window may have closed
  // since the page sent it.
  if (!window) return request.responder.reject("window not found: " + request.window_label);
  const Responder& responder = request.responder;
  if (name == "minimize") return answer(responder, window->minimize());
  if (name == "close") return answer(responder, window->close());
  if (name == "destroy") return answer(responder, window->destroy());
  if (name == "start_dragging") return answer(responder, window->start_dragging());
  if (name == "toggle_maximize" || name == "internal_toggle_maximize") return answer(responder, window->toggle_maximize());
  if (name == "scale_factor") return responder.resolve(json(window->scale_factor()).dump());
  if (name == "is_visible") return responder.resolve(json(window->is_visible()).dump());
  if (name == "inner_size") {
    auto size = window->inner_size();
    if (!size) return responder.reject(size.error());
    return responder.resolve(json{{"width", size->width}, {"height", size->height}}.dump());
  }
  if (name == "is_fullscreen") {
    auto fullscreen = window->is_fullscreen();
    if (!fullscreen) return responder.reject(fullscreen.error());
    return responder.resolve(json(*fullscreen).dump());
  }
  if (name == "current_monitor" || name == "primary_monitor") {
    auto monitor = name == "current_monitor" ? window->current_monitor() : host.primary_monitor();
    // Having no monitor to report is a normal answer, null, and not a rejection.
    return responder.resolve(monitor ? monitor_to_json(*monitor).dump() : "null");
  }
  if (name == "available_monitors") {
    auto monitors = host.available_monitors();
    if (!monitors) return responder.reject(monitors.error());
    json list = json::array();
    for (const auto& monitor : *monitors) list.push_back(monitor_to_json(monitor));
    return responder.resolve(list.dump());
  }
  // A granted name that this handler does not know gets the same text as one without a grant.
  responder.reject(kPluginCommandRefused);
}

}  // namespace

bool is_plugin_command(std::string_view command) { return command.starts_with("plugin:"); }

// An unnamed monitor gets a null name. The work area is not passed on to the page.
nlohmann::json monitor_to_json(const Monitor& monitor) {
  return json{{"name", monitor.name ? json(*monitor.name) : json()},
              {"position", {{"x", monitor.position.x}, {"y", monitor.position.y}}},
              {"size", {{"width", monitor.size.width}, {"height", monitor.size.height}}},
              {"scaleFactor", monitor.scale_factor}};
}

void handle_plugin_command(Host& host, DialogService& dialogs, const PluginGrants& grants, IpcRequest&& request) {
  // An empty grants function refuses everything; testing it first also avoids calling an empty
  // std::function, which throws.
  if (!grants || !grants(request.window_label, request.command))
    return request.responder.reject(kPluginCommandRefused);
  // "plugin:<plugin>|<command>"
  std::string_view full = request.command;
  full.remove_prefix(std::string_view("plugin:").size());
  const auto bar = full.find('|');
  // For "plugin:window|minimize" the prefix of 7 characters is dropped, the bar is found at 6, and
  // the parts are "window" and "minimize". Both are views into request.command, so the request is
  // handed on by reference and must stay in place while they are used.
  const std::string_view plugin = full.substr(0, bar);
  const std::string_view name = full.substr(bar + 1);
  if (plugin == "dialog") return handle_dialog(name, host, dialogs, request);
  if (plugin == "event") return handle_event(name, host, request);
  if (plugin == "window") return handle_window(name, host, request);
  request.responder.reject(kPluginCommandRefused);
}

}  // namespace qiro::webview
