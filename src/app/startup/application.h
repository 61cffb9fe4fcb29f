#pragma once
// The webview application as start-up drives it: built from the generated
// context, then its event loop runs on the calling thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_asset_table.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"
#include "platform/webview/plugin_commands.h"

namespace qiro::shell {

// Everything the application is built from, made once at start-up from the
// built-in configuration and the embedded front end: identity, the windows
// that exist from the start, the assets, the window icon, the resource folder.
struct GeneratedContext {
  std::string product_name;
  std::string version;
  // Names the program's folder in the local data folder.
  std::string identifier;
  webview::PluginGrants plugin_grants;
  std::vector<webview::WindowOptions> windows;
  // The decoded file under an absolute path ("/index.html"), or nothing.
  std::function<std::optional<std::vector<uint8_t>>(std::string_view path)> assets;
  std::vector<uint8_t> icon_rgba;
  int icon_size = 0;
  std::filesystem::path resource_dir;
};

// Fails with a text when the resource folder cannot be found.
Result<GeneratedContext> build_generated_context(const config::EmbeddedAssetTable& assets);

struct LaunchOptions {
  // Lets WebKit's WebDriver drive the main window.
  bool automation = false;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual webview::Host& host() = 0;
  // Runs the event loop until it ends; answers the exit status.
  virtual int run() = 0;
};

using ApplicationFactory =
    std::function<Result<std::unique_ptr<Application>>(GeneratedContext context, const LaunchOptions& launch)>;

// What start-up hands to the application before it exists. Each piece is
// made for the host once the application has been built.
struct ApplicationBuilder {
  std::function<Result<void>(webview::Host&)> setup;
  std::function<webview::CommandHandler(webview::Host&)> command_handler;
  std::function<webview::WindowEventListener(webview::Host&)> window_event_listener;
};

}  // namespace qiro::shell
