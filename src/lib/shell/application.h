#pragma once
// The webview application as start-up drives it: built from the generated
// context, then its event loop runs on the calling thread.
#include <functional>
#include <memory>

#include "lib/shell/generated_context.h"
#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::shell {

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
