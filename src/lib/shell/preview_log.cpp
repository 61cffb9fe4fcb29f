/*
 * Builds the log's path from the environment and deletes whatever sits there, without reporting
 * the outcome.
 */
#include "lib/shell/preview_log.h"

#include <cstdlib>
#include <system_error>

#include "config/identity.h"
#include "platform/system/paths.h"

namespace qiro::shell {

std::filesystem::path preview_diagnostics_log_path() {
  const char* local_app_data = std::getenv("LOCALAPPDATA");
  const std::filesystem::path base = local_app_data ? std::filesystem::path(local_app_data) : paths::temp_dir();
  return base / config::kIdentifier / "preview_diagnostics.log";
}

void remove_preview_diagnostics_log() {
  // The error_code overload keeps a file system failure from throwing, so start-up carries on.
  std::error_code ignored;
  std::filesystem::remove(preview_diagnostics_log_path(), ignored);
}

}  // namespace qiro::shell
