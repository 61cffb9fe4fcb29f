/*
 * Finds folders by asking the environment first and the system second. The data folder lookups
 * form a chain, app_local_data_dir over local_data_base_dir over home_dir, and an error lower down
 * is passed up unchanged. Resource lookup is separate and starts from the running executable.
 */
#include "platform/system/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/os_error.h"

namespace qiro::paths {

namespace fs = std::filesystem;

namespace {

// Treats a variable set to nothing as unset. The pointer belongs to the environment, so callers
// copy it into a path at once.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

Result<fs::path> resource_dir() {
  std::error_code error;
  if (const char* overridden = non_empty_env(kResourceDirVariable)) {
    // Absolute, so scope checks compare it with canonical paths.
    fs::path folder = fs::absolute(overridden, error);
    if (error) return make_error(os_error_text(error));
    return folder;
  }
  // This link names the running binary whatever the working directory or argv[0] says.
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return make_error(os_error_text(error));
  return resource_dir_for(executable.parent_path(), QIRO_DEVELOPMENT_RESOURCE_DIR);
}

fs::path resource_dir_for(const fs::path& executable_folder, const fs::path& development_folder) {
  std::error_code error;
  // A failed query counts as "not a directory"; the error itself is dropped.
  const auto holds = [&](const fs::path& folder) { return fs::is_directory(folder, error); };
  if (holds(executable_folder / "preset-media") || holds(executable_folder / "resources")) return executable_folder;
  // Without a usable development folder the executable's folder is returned even though it holds
  // neither resource folder.
  if (development_folder.empty() || !holds(development_folder)) return executable_folder;
  return development_folder;
}

Result<fs::path> home_dir() {
  if (const char* home = non_empty_env("HOME")) return fs::path(home);
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no suggested size, hence the fixed fallback.
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns its error code instead of relying on errno; a missing entry is status 0
  // with found left null. The entry's strings live in buffer.
  int status = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (status != 0) return make_error(os_error_text(status));
  if (!found || !found->pw_dir || !*found->pw_dir) return make_error("home folder not found");
  return fs::path(found->pw_dir);
}

Result<fs::path> local_data_base_dir() {
  // The XDG rules ignore a relative value.
  if (const char* data_home = non_empty_env("XDG_DATA_HOME"); data_home && *data_home == '/') {
    return fs::path(data_home);
  }
  auto home = home_dir();
  if (!home) return make_error(home.error());
  return *home / ".local" / "share";
}

Result<fs::path> app_local_data_dir(std::string_view identifier) {
  auto base = local_data_base_dir();
  if (!base) return make_error(base.error());
  // The identifier must be relative, since operator/ discards the base when the right side is
  // absolute.
  return *base / identifier;
}

fs::path temp_dir() {
  if (const char* tmp = non_empty_env("TMPDIR")) return fs::path(tmp);
  return fs::path("/tmp");
}

Result<void> check_path_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return make_error("file name contained an unexpected NUL byte");
  return {};
}

}  // namespace qiro::paths
