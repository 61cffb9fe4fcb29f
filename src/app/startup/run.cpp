#include "app/startup/run.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "config/embedded_asset_table.h"
#include "app/startup/startup.h"
#include "platform/system/process.h"
#include "platform/webview/gtk_host.h"

namespace qiro::shell {

namespace {

// The application on GTK 3 + WebKitGTK.
class GtkApplication final : public Application {
 public:
  explicit GtkApplication(std::unique_ptr<webview::GtkHost> host) : host_(std::move(host)) {}
  webview::Host& host() override { return *host_; }
  int run() override { return host_->run(); }

 private:
  std::unique_ptr<webview::GtkHost> host_;
};

Result<std::unique_ptr<Application>> make_gtk_application(GeneratedContext context, const LaunchOptions& launch) {
  webview::GtkHostOptions options;
  options.assets = std::move(context.assets);
  options.resource_dir = std::move(context.resource_dir);
  options.automation = launch.automation;
  options.app_name = std::move(context.product_name);
  options.app_version = std::move(context.version);
  options.app_identifier = std::move(context.identifier);
  options.plugin_grants = std::move(context.plugin_grants);
  options.icon_rgba = std::move(context.icon_rgba);
  options.icon_size = context.icon_size;
  // The editor is dark; the lists its drop-downs open and its dialogs follow.
  options.prefer_dark_theme = true;
  auto host = webview::GtkHost::create(std::move(options));
  if (!host) return make_error(host.error());
  return std::unique_ptr<Application>(std::make_unique<GtkApplication>(std::move(*host)));
}

}  // namespace

void run(std::span<char* const> arguments) {
  // A child that dies while we write to its pipe must give EPIPE, not end us.
  process::ignore_sigpipe();
  StartupParts parts;
  for (const char* argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
    if (std::string_view(argument) == "--automation") parts.launch.automation = true;
  }
  parts.make_application = make_gtk_application;
  parts.build_context = [] { return build_generated_context(config::embedded_front_end()); };
  // The application ends without further clean-up: engine threads and
  // running jobs are not waited for, but no ffmpeg child outlives it.
  parts.end_process = [](int status) {
    process::end_running_children();
    std::fflush(nullptr);
    std::_Exit(status);
  };
  run_startup(parts);
  process::end_running_children();
  std::_Exit(0);
}

}  // namespace qiro::shell
