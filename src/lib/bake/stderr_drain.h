#pragma once
// Collects a child's standard error on a thread of its own while the child
// runs, so a chatty ffmpeg never stalls on a full pipe.
#include <memory>
#include <string>
#include <thread>

#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro::bake {

class StderrDrain {
 public:
  // Fails with the system's text when no thread can be started.
  static Result<std::unique_ptr<StderrDrain>> start(process::PipeReader pipe);

  // Waits for the end of the stream (the child has exited or was killed) and
  // answers everything read; read failures end the stream early.
  std::string finish();

  StderrDrain(const StderrDrain&) = delete;
  StderrDrain& operator=(const StderrDrain&) = delete;

 private:
  StderrDrain() = default;
  std::string bytes_;
  std::jthread thread_;  // last member: joined before bytes_ goes
};

}  // namespace qiro::bake
