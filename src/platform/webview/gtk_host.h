#pragma once
// The real Host on GTK 3 + WebKitGTK 4.1 (X11). Create and run it on the
// thread that becomes the main thread; everything else may be used from any
// thread (see README.md).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webview/host.h"
#include "platform/webview/plugin_commands.h"

namespace qiro::webview {

// Answers the decoded bytes of a front-end file by its path ("/index.html"),
// or nothing when there is none.
using AssetProvider = std::function<std::optional<std::vector<uint8_t>>(std::string_view path)>;

struct GtkHostOptions {
  AssetProvider assets;
  std::filesystem::path resource_dir;
  // Lets WebKit's WebDriver drive the window "main" (the --automation switch).
  bool automation = false;
  std::string app_name = "QIRO";
  std::string app_version = "1.2.0";
  // Names the program's folder in the local data folder; required.
  std::string app_identifier;
  // The plugin commands each window may call; unset, none.
  PluginGrants plugin_grants;
  // Default icon of every window: icon_size x icon_size pixels, RGBA, rows top to bottom.
  std::vector<uint8_t> icon_rgba;
  int icon_size = 32;
  // The toolkit's own pieces the pages open (a drop-down's list, file and
  // message dialogs) in the theme's dark variant, for pages that are dark.
  bool prefer_dark_theme = false;
};

class GtkHost final : public Host {
 public:
  // Chooses the X11 backend and opens the display; fails with a text when it cannot.
  static Result<std::unique_ptr<GtkHost>> create(GtkHostOptions options);
  ~GtkHost() override;

  // Runs the main loop until exit() or until the last window is gone; answers the exit status.
  int run();

  // Where the page script points asset addresses.
  unsigned asset_port() const;
  const std::string& asset_token() const;

  void set_command_handler(CommandHandler handler) override;
  void set_window_event_listener(WindowEventListener listener) override;
  bool is_main_thread() const override;
  Result<void> post(std::function<void()> task) override;
  Result<void> call_on_main(std::function<void()> task) override;
  void exit(int status) override;
  std::shared_ptr<Window> find_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  Result<std::shared_ptr<Window>> build_window(const WindowOptions& options) override;
  Result<std::vector<Monitor>> available_monitors() override;
  std::optional<Monitor> primary_monitor() override;
  Result<void> emit(const std::string& event, const nlohmann::json& payload) override;
  Result<void> emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) override;
  Result<std::filesystem::path> resource_dir() override;
  Result<std::filesystem::path> app_local_data_dir() override;
  Result<void> allow_asset_directory(const std::filesystem::path& dir) override;
  Result<void> allow_asset_file(const std::filesystem::path& file) override;
  std::optional<std::string> native_display_name() const override;

  struct Impl;

 private:
  explicit GtkHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qiro::webview
