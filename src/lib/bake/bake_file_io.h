#pragma once
// Small file writes whose failures carry the system's own text.
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/system/result.h"
#include "platform/system/unique_fd.h"

namespace qiro::bake {

// Creates or replaces the file with exactly these bytes.
Result<void> write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view text);

// A file opened for appending, created when missing.
class AppendFile {
 public:
  static Result<AppendFile> open(const std::filesystem::path& path);
  Result<void> append(std::string_view text);

 private:
  explicit AppendFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace qiro::bake
