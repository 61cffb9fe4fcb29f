// The real GtkHost with a small page and a stub command handler, for the
// end-to-end checks of the layer itself (probe_emit: native events sent from
// another thread; probe_raw: what a raw request carries).
#include <sys/sysinfo.h>

#include <cstring>
#include <thread>

#include "config/identity.h"
#include "config/permissions.h"
#include "platform/webview/gtk_host.h"

using namespace qiro::webview;

namespace {

// Needs no further files, since the asset source in main serves this page and nothing else.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>QIRO</title></head>"
    "<body style=\"background:#12151B;color:#fff\"><div id=\"root\">QIRO</div></body></html>";

// Borrowed from the owner in main, and set before the handler is installed, so no command finds it
// null.
Host* probe_host = nullptr;

// Returns true once it has taken a request, even if the answer follows later from another thread,
// and false for a command it does not know.
bool stub_handler(IpcRequest&& request) {
  if (request.command == "probe_emit") {
    // Emits and answers from a thread of its own, as command tasks do.
    std::thread([request = std::move(request)] {
      const auto& args = std::get<nlohmann::json>(request.payload);
      // Missing arguments become an empty name and a null payload, and emit decides whether to
      // accept them.
      auto emitted = probe_host->emit(args.value("event", ""), args.value("payload", nlohmann::json()));
      if (emitted) request.responder.resolve("null");
      else request.responder.reject(emitted.error());
    }).detach();
    return true;
  }
  if (request.command == "probe_raw") {
    // What arrived: the payload's kind and size and one request header.
    nlohmann::json seen{{"header", request.headers.count("x-output-bake-directory")
                                       ? nlohmann::json(request.headers.at("x-output-bake-directory"))
                                       : nlohmann::json()}};
    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&request.payload)) {
      seen["kind"] = "bytes";
      seen["size"] = bytes->size();
      // An empty body has no last byte to read. Real bytes lie between 0 and 255, so -1 cannot be
      // mistaken for one.
      seen["last"] = bytes->empty() ? -1 : bytes->back();
    } else {
      seen["kind"] = "json";
    }
    request.responder.resolve(seen.dump());
    return true;
  }
  if (request.command == "get_system_ram_bytes") {
    struct sysinfo info {};
    // The total is counted in units of mem_unit bytes: 4194304 units of 4096 give 17179869184.
    // Widening before the multiplication keeps the product from overflowing where unsigned long
    // has 32 bits. A failed call reports 0.
    const uint64_t bytes = sysinfo(&info) == 0 ? static_cast<uint64_t>(info.totalram) * info.mem_unit : 0;
    request.responder.resolve(std::to_string(bytes));
    return true;
  }
  if (request.command == "read_image_file") {
    const auto* args = std::get_if<nlohmann::json>(&request.payload);
    // Both branches reject; the text tells a missing path from a command that is merely not
    // supported here.
    if (!args || !args->is_object() || !args->contains("path"))
      request.responder.reject(
          "invalid args `path` for command `read_image_file`: command read_image_file missing required key path");
    else
      request.responder.reject("not offered by the probe");
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  GtkHostOptions options;
  options.automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
  options.app_identifier = qiro::config::kIdentifier;
  options.plugin_grants = qiro::config::is_plugin_command_granted;
  options.assets = [](std::string_view path) -> std::optional<std::vector<uint8_t>> {
    if (path != "/index.html") return std::nullopt;
    // strlen leaves out the terminating zero, which is not part of the page.
    return std::vector<uint8_t>(kPage, kPage + std::strlen(kPage));
  };
  auto host = GtkHost::create(std::move(options));
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 101;
  }
  probe_host = host->get();
  (*host)->set_command_handler(stub_handler);
  // The minimum equals the starting size, so the window can grow but not shrink below it. The
  // background repeats the page's own colour, #12151B, with ff added for opaque.
  WindowOptions main_window{.label = "main", .title = "QIRO", .size = {936, 664}, .min_size = LogicalSize{936, 664},
                            .center = true, .decorations = false, .file_drops = true, .background_rgba = 0x12151bff};
  // Built after the handler is in place, so the page's first request already finds it.
  auto built = (*host)->build_window(main_window);
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().c_str());
    return 101;
  }
  return (*host)->run();
}
