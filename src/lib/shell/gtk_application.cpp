/*
 * Builds the GTK host from the generated context and wraps it as an Application, which start-up
 * then drives through host() and run(). The context arrives by value, so its assets, texts and
 * icon are moved into the host options rather than copied.
 */
#include "lib/shell/gtk_application.h"

#include <utility>

#include "platform/webview/gtk_host.h"

namespace qiro::shell {

namespace {

class GtkApplication final : public Application {
 public:
  explicit GtkApplication(std::unique_ptr<webview::GtkHost> host) : host_(std::move(host)) {}
  webview::Host& host() override { return *host_; }
  int run() override { return host_->run(); }

 private:
  // Sole owner of the host, so a reference from host() must not outlive this object.
  std::unique_ptr<webview::GtkHost> host_;
};

}  // namespace

Result<std::unique_ptr<Application>> make_gtk_application(GeneratedContext context, const LaunchOptions& launch) {
  webview::GtkHostOptions options;
  options.assets = std::move(context.assets);
  options.resource_dir = std::move(context.resource_dir);
  options.automation = launch.automation;
  options.app_name = std::move(context.product_name);
  options.app_version = std::move(context.version);
  options.icon_rgba = std::move(context.icon_rgba);
  options.icon_size = context.icon_size;
  auto host = webview::GtkHost::create(std::move(options));
  if (!host) return make_error(host.error());
  // Deleting through the base pointer works because Application has a virtual destructor.
  return std::unique_ptr<Application>(std::make_unique<GtkApplication>(std::move(*host)));
}

}  // namespace qiro::shell
