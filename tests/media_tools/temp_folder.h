/*
 * Creates a uniquely named folder under the system's temporary directory, hands out its path and
 * deletes the whole tree at the end of its scope.
 */
#pragma once
// A fresh folder for one test, removed with everything in it.
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the X's in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-media-tools-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  // Writes an executable shell script.
  std::filesystem::path script(const std::filesystem::path& relative, const std::string& body) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the script is complete before
    // anyone runs it.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
  }

 private:
  std::filesystem::path path_;
};
