#include "lib/bake/pipe_write.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace qiro::bake {

Result<void> write_to_child_pipe(process::PipeWriter& pipe, std::span<const uint8_t> bytes) {
  sigset_t sigpipe_only;
  sigemptyset(&sigpipe_only);
  sigaddset(&sigpipe_only, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &sigpipe_only, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

  auto written = pipe.write_all(bytes);

  if (!written && !already_pending) {
    // Take the signal our own write raised, so unblocking does not deliver it.
    const timespec no_wait{};
    sigtimedwait(&sigpipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

}  // namespace qiro::bake
