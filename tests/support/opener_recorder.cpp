/*
 * Puts a script named xdg-open first on PATH, which writes the arguments of each call to a file of
 * its own, and reads those files back as calls. The folder and the PATH setting are members, so
 * both are undone when the recorder goes.
 */
#include "tests/support/opener_recorder.h"

#include <stdlib.h>

#include <chrono>
#include <thread>

namespace qiro::test_support {

namespace fs = std::filesystem;

namespace {

// An unset or empty PATH adds no colon, because an empty entry would stand for the current folder.
std::string path_with_first(const fs::path& dir) {
  const char* path = getenv("PATH");
  return dir.string() + (path && *path ? std::string(":") + path : "");
}

}  // namespace

OpenerRecorder::OpenerRecorder() : path_("PATH", path_with_first(folder_.path() / "bin")) {
  fs::create_directories(folder_ / "calls");
  // One file per call, its arguments each ended by a NUL; renamed into place
  // whole, so a reader never sees half a call.
  folder_.script("bin/xdg-open", "call='" + (folder_ / "calls").string() + "'/$$\n"
                                 "printf '%s\\0' \"$@\" > \"$call.part\" && mv \"$call.part\" \"$call.call\"");
}

std::vector<OpenerRecorder::Call> OpenerRecorder::calls() const {
  std::vector<Call> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_ / "calls", error)) {
    // Skips the .part files of calls still being written.
    if (entry.path().extension() != ".call") continue;
    const std::string bytes = read_file(entry.path());
    Call call;
    // Each NUL closes one argument, so "a\0b\0" gives "a" and "b", and an empty argument is kept.
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
      call.push_back(bytes.substr(start, end - start));
    }
    found.push_back(std::move(call));
  }
  return found;
}

std::vector<OpenerRecorder::Call> OpenerRecorder::wait_for_calls(size_t count) const {
  using namespace std::chrono_literals;
  // The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (calls().size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  return calls();
}

}  // namespace qiro::test_support
