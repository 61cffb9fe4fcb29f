/*
 * Checks an address against one built-in constant, then hands it to a detached thread that
 * launches the opener. The caller learns only of a refused address or a thread that could not
 * start; a failed launch is reported on standard error.
 */
#include "lib/system_commands/external_url.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "config/external_url.h"
#include "platform/system/process.h"

namespace qiro::system_commands {
namespace {

void report_launch_failure(const std::string& error) {
  std::fprintf(stderr, "failed to open external URL: %s\n", error.c_str());
  std::fflush(stderr);
}

void open_external_url_thread(const std::string& url) {
  process::SpawnOptions options;
  // The address is one argument of its own; no shell ever sees it.
  options.argv = {"xdg-open", url};
  if (auto started = process::spawn_detached(options); !started.ok()) {
    report_launch_failure(started.error());
  }
}

}  // namespace

Result<std::monostate> open_external_url(const std::string& url) {
  if (url != config::kAllowedExternalUrl) return make_error("external URL is not allowed");
  try {
    // std::thread copies url into the new thread, so the detached work does not depend on the
    // caller's string.
    std::thread(open_external_url_thread, url).detach();
  } catch (const std::system_error& error) {
    return make_error(std::string("failed to open external URL: ") + error.what());
  }
  return std::monostate{};
}

}  // namespace qiro::system_commands
