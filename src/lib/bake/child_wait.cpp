/*
 * Polls one child until an exit status, a wait error or a poisoned lock ends the loop; it sets no
 * time limit of its own.
 */
#include "lib/bake/child_wait.h"

#include <chrono>
#include <thread>

namespace qiro::bake {

Result<process::ExitStatus> wait_for_child_exit(PoisonedLock<process::Child>& child) {
  for (;;) {
    {
      auto held = child.lock();
      if (held.poisoned()) return make_error(kPoisonedLockError);
      auto exited = held->try_wait();
      if (!exited) return make_error("failed to wait for ffmpeg: " + exited.error());
      if (*exited) return **exited;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace qiro::bake
