/*
 * Writes bytes to files through one loop over ::write, on descriptors that a shared helper opens.
 * A whole-file write opens with O_TRUNC and closes explicitly, while AppendFile keeps its
 * descriptor and adds at the end.
 */
#include "lib/bake/bake_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/os_error.h"

namespace qiro::bake {

namespace {

// A write may take fewer bytes than asked: if 6 of 10 go out, the next call starts at offset 6
// with 4 left. With size 0 the loop makes no call and succeeds.
Result<void> write_all(int fd, const uint8_t* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    ssize_t count = ::write(fd, data + written, size - written);
    if (count < 0) {
      // An interrupted call has written nothing, so the same range is tried again.
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    written += static_cast<size_t>(count);
  }
  return {};
}

Result<UniqueFd> open_for_writing(const std::filesystem::path& path, int mode_flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode_flags, 0644);
  if (fd < 0) return make_error(last_os_error_text());
  return UniqueFd(fd);
}

}  // namespace

Result<void> write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  auto file = open_for_writing(path, O_TRUNC);
  if (!file) return make_error(file.error());
  if (auto written = write_all(file->get(), bytes.data(), bytes.size()); !written) return written;
  // Some file systems report a failed write only at close, so its result counts. release() keeps
  // UniqueFd from closing the descriptor twice.
  if (::close(file->release()) != 0) return make_error(last_os_error_text());
  return {};
}

Result<void> write_whole_file(const std::filesystem::path& path, std::string_view text) {
  return write_whole_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
  auto file = open_for_writing(path, O_APPEND);
  if (!file) return make_error(file.error());
  return AppendFile(std::move(*file));
}

Result<void> AppendFile::append(std::string_view text) {
  return write_all(fd_.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace qiro::bake
