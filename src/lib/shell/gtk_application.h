#pragma once
// The application on GTK 3 + WebKitGTK.
#include "lib/shell/application.h"

namespace qiro::shell {

Result<std::unique_ptr<Application>> make_gtk_application(GeneratedContext context, const LaunchOptions& launch);

}  // namespace qiro::shell
