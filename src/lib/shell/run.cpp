#include "lib/shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/embedded_asset_table.h"
#include "lib/shell/gtk_application.h"
#include "lib/shell/startup.h"

namespace qiro::shell {

void run(std::span<char* const> arguments) {
  StartupParts parts;
  for (const char* argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
    if (std::string_view(argument) == "--automation") parts.launch.automation = true;
  }
  parts.make_application = make_gtk_application;
  parts.build_context = [] { return build_generated_context(config::embedded_front_end()); };
  // The application ends without further clean-up: engine threads and
  // running jobs are not waited for.
  parts.end_process = [](int status) {
    std::fflush(nullptr);
    std::_Exit(status);
  };
  run_startup(parts);
  std::_Exit(0);
}

}  // namespace qiro::shell
