/*
 * Creates a file under a random name, drawing a new name while the old one is taken.
 */
#include "platform/system/unique_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/system/os_error.h"

namespace qiro {
namespace {

std::string random_text() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::mt19937_64 engine((static_cast<uint64_t>(device()) << 32) ^ device());
  std::string text;
  for (size_t i = 0; i < kUniqueFileRandomLength; ++i) text.push_back(kDigits[engine() & 0xF]);
  return text;
}

}  // namespace

Result<UniqueFile> create_unique_file(const std::filesystem::path& folder,
                                      const std::function<std::string(std::string_view random)>& name_for) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path path = folder / name_for(random_text());
    // O_EXCL makes the check for an existing name and the creation one step, so two processes
    // cannot both get the same file.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return UniqueFile{std::move(fd), std::move(path)};
    // Another name would only help against a clash, so other errors end the attempts at once.
    if (errno != EEXIST) return make_error(last_os_error_text());
  }
  return make_error(os_error_text(EEXIST));
}

}  // namespace qiro
