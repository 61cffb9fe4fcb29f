/*
 * Reads a child's error pipe on its own thread into one string, which finish() hands over once
 * that thread has ended.
 */
#include "lib/bake/stderr_drain.h"

#include <cstdint>
#include <system_error>

#include "platform/system/os_error.h"

namespace qiro::bake {

Result<std::unique_ptr<StderrDrain>> StderrDrain::start(process::PipeReader pipe) {
  std::unique_ptr<StderrDrain> drain(new StderrDrain());
  try {
    // The thread appends through a pointer to bytes_, so the drain sits on the heap, where its
    // address stays fixed.
    drain->thread_ = std::jthread([sink = &drain->bytes_, pipe = std::move(pipe)]() mutable {
      uint8_t buffer[16384];
      for (;;) {
        auto count = pipe.read_some(buffer);
        if (!count || *count == 0) return;
        sink->append(reinterpret_cast<const char*>(buffer), *count);
      }
    });
  } catch (const std::system_error& error) {
    return make_error(os_error_text(error.code()));
  }
  return drain;
}

std::string StderrDrain::finish() {
  // Joining comes first because the thread may still be appending to bytes_.
  if (thread_.joinable()) thread_.join();
  return std::move(bytes_);
}

}  // namespace qiro::bake
