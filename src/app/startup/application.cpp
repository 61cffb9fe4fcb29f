/*
 * Gathers the built-in configuration and the resource folder into one GeneratedContext. A resource
 * folder that cannot be found is the one failure reported, and it is checked before anything is
 * filled in.
 */
#include "app/startup/application.h"

#include "config/identity.h"
#include "config/main_window.h"
#include "config/permissions.h"
#include "platform/system/paths.h"

namespace qiro::shell {

Result<GeneratedContext> build_generated_context(const config::EmbeddedAssetTable& assets) {
  auto resource_dir = paths::resource_dir();
  if (!resource_dir) return make_error("failed to find the resource folder: " + resource_dir.error());
  GeneratedContext context;
  context.product_name = config::kProductName;
  context.version = config::kVersion;
  context.identifier = config::kIdentifier;
  context.plugin_grants = config::is_plugin_command_granted;
  context.windows.push_back(config::main_window_options());
  // The lambda keeps a reference, so the table must outlive the context and whatever this function
  // is later moved into.
  context.assets = [&assets](std::string_view path) { return assets.lookup(path); };
  const auto icon = config::default_window_icon_rgba();
  context.icon_rgba.assign(icon.begin(), icon.end());
  context.icon_size = config::kWindowIconSize;
  context.resource_dir = std::move(*resource_dir);
  return context;
}

}  // namespace qiro::shell
