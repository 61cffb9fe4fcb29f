/*
 * Answers the page's requests that concern the machine: opening one permitted web address,
 * reporting memory and listing fonts. The address is compared before anything starts; the launch
 * then runs on a detached thread, so a later failure can no longer reach the caller and goes to
 * standard error. Font names pass through a tidying step that always gives a non-empty list.
 */
#include "system_commands/system_commands.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "config/identity.h"
#include "platform/system/font_families.h"
#include "platform/system/process.h"
#include "platform/system/unicode_text.h"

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

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

Result<std::monostate> open_external_url(const std::string& url) {
  if (url != config::kAllowedExternalUrl) return make_error("external URL is not allowed");
  try {
    // The thread receives its own copy of the address, so the caller's string may be gone by the
    // time it runs.
    std::thread(open_external_url_thread, url).detach();
  } catch (const std::system_error& error) {
    return make_error(std::string("failed to open external URL: ") + error.what());
  }
  return std::monostate{};
}

Result<uint64_t> get_system_ram_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return uint64_t{0};
  // The kernel counts memory in units of mem_unit bytes: 4194304 units of 4096 bytes make
  // 17179869184. Both factors are widened first so that the product is formed in 64 bits.
  return static_cast<uint64_t>(info.totalram) * static_cast<uint64_t>(info.mem_unit);
}

std::vector<std::string> fallback_font_names() {
  return {"Arial", "Calibri", "Segoe UI", "Times New Roman"};
}

std::vector<std::string> tidy_font_names(std::vector<std::string> names) {
  struct Keyed {
    std::string key;
    std::string name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (auto& raw : names) {
    std::string name = trim_white_space(raw);
    if (name.empty()) continue;
    // Braces evaluate from left to right, so the key is made before the name is moved away.
    keyed.push_back({unicode_lower_case(name), std::move(name)});
  }
  // Stability decides which spelling survives: "arial" listed before "Arial" stays ahead of it,
  // and the later one is dropped below.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<std::string> kept;
  for (auto& entry : keyed) {
    // Names that differ in the case of a non-ASCII letter, such as É and é, do not match here and
    // both stay.
    if (!kept.empty() && equal_ignoring_ascii_case(kept.back(), entry.name)) continue;
    kept.push_back(std::move(entry.name));
  }
  if (kept.empty()) return fallback_font_names();
  return kept;
}

Result<std::vector<std::string>> get_system_fonts() {
  return tidy_font_names(installed_font_families());
}

Result<std::monostate> preview_diagnostic_log(const std::string&,
                                              const std::optional<nlohmann::json>&) {
  return std::monostate{};
}

}  // namespace qiro::system_commands
