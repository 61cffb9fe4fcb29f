#include "system_commands/atomic_file_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/system/os_error.h"
#include "platform/system/unique_fd.h"
#include "platform/system/unique_file.h"
#include "platform/system/write_all.h"

namespace qiro::system_commands {
namespace {

namespace fs = std::filesystem;

// Where the bytes really live: through a symbolic link to its target.
fs::path resolve_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

std::string temporary_prefix(const fs::path& target) { return "." + target.filename().string() + ".tmp-"; }

// A new file beside the target that nobody else has opened. It stays locked
// while it is written, which tells a live save from one that was killed.
Result<UniqueFile> create_temporary(const fs::path& target) {
  auto created = create_unique_file(
      folder_of(target), [&](std::string_view random) { return temporary_prefix(target) + std::string(random); });
  if (created) (void)::flock(created->fd.get(), LOCK_EX);
  return created;
}

bool is_temporary_name_of(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kUniqueFileRandomLength || !name.starts_with(prefix)) return false;
  return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// Temporary files of earlier saves of this target that were killed before
// their rename: nobody holds their lock any more.
void remove_stale_temporaries(const fs::path& target) {
  const fs::path folder = folder_of(target);
  const std::string prefix = temporary_prefix(target);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const fs::path candidate = entry.path();
    if (!is_temporary_name_of(candidate.filename().string(), prefix)) continue;
    UniqueFd fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info{};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(candidate.c_str());
  }
}

// A rename replaces a file the user may not write (the folder decides), so
// refuse as a plain write would.
Result<void> check_writable(const std::optional<struct stat>& previous, const fs::path& target) {
  if (!previous || S_ISDIR(previous->st_mode)) return {};
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return make_error(last_os_error_text());
  return {};
}

void keep_permissions_of(const std::optional<struct stat>& previous, int fd) {
  if (!previous || !S_ISREG(previous->st_mode)) return;
  // Taking over the owner works only for a privileged process; otherwise the
  // saver owns the new file. The mode comes last: a change of owner clears
  // the set-id bits.
  if (previous->st_uid != ::geteuid() || previous->st_gid != ::getegid()) {
    (void)::fchown(fd, previous->st_uid, previous->st_gid);
  }
  (void)::fchmod(fd, previous->st_mode & 07777);
}

// Makes the rename itself durable. File systems that cannot sync a folder
// answer EINVAL; that is no failure of the save.
Result<void> sync_folder(const fs::path& target) {
  UniqueFd fd(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return make_error(last_os_error_text());
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return make_error(last_os_error_text());
  return {};
}

}  // namespace

Result<void> replace_file_atomically(const fs::path& path, std::string_view contents) {
  const fs::path target = resolve_target(path);
  std::optional<struct stat> previous;
  if (struct stat info{}; ::stat(target.c_str(), &info) == 0) previous = info;

  if (auto writable = check_writable(previous, target); !writable.ok()) return writable;
  remove_stale_temporaries(target);

  auto created = create_temporary(target);
  if (!created.ok()) return make_error(created.error());
  UniqueFd fd = std::move(created->fd);
  const fs::path temporary = std::move(created->path);

  auto discard = [&](std::string error) {
    ::unlink(temporary.c_str());
    return make_error(std::move(error));
  };
  keep_permissions_of(previous, fd.get());
  if (auto written = write_all(fd.get(), contents); !written.ok()) return discard(written.error());
  if (::fsync(fd.get()) != 0) return discard(last_os_error_text());
  // Still locked while renamed, so no other save takes it for a stale one.
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(last_os_error_text());
  fd.reset();
  return sync_folder(target);
}

}  // namespace qiro::system_commands
