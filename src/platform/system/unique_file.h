#pragma once
// A new file under a name that nobody else holds, made where its content is
// going to live. It gets the mode any new file gets (0666 less the process's
// umask), so that a file renamed into place from it looks like one written
// there directly.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system/result.h"
#include "platform/system/unique_fd.h"

namespace qiro {

// The random text is this many lower-case hexadecimal digits.
inline constexpr size_t kUniqueFileRandomLength = 12;

struct UniqueFile {
  UniqueFd fd;  // open for writing
  std::filesystem::path path;
};

// `name_for` builds the file's name around a random text; a taken name is
// tried again with another text. Failures answer the system's error text.
Result<UniqueFile> create_unique_file(const std::filesystem::path& folder,
                                      const std::function<std::string(std::string_view random)>& name_for);

}  // namespace qiro
