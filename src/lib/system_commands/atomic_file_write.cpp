#include "lib/system_commands/atomic_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/system/os_error.h"
#include "platform/system/unique_fd.h"
#include "platform/system/unique_file.h"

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

// A new file beside the target that nobody else has opened.
Result<UniqueFile> create_temporary(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return create_unique_file(folder, [&](std::string_view random) {
    return "." + target.filename().string() + ".tmp-" + std::string(random);
  });
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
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
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return make_error(last_os_error_text());
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return make_error(last_os_error_text());
  return {};
}

}  // namespace

Result<void> replace_file_atomically(const fs::path& path, std::string_view contents) {
  const fs::path target = resolve_target(path);
  std::optional<struct stat> previous;
  if (struct stat info{}; ::stat(target.c_str(), &info) == 0) previous = info;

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
  if (::close(fd.release()) != 0) return discard(last_os_error_text());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(last_os_error_text());
  return sync_folder(target);
}

}  // namespace qiro::system_commands
