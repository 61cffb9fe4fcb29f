#include "native_engine/decoder_reaper.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace qiro {
namespace {

// Linux allows 15 characters for a thread name.
constexpr const char* kReaperThreadName = "decoder-reaper";
constexpr auto kPollInterval = std::chrono::milliseconds(5);

struct Dropped {
  std::thread thread;
  std::function<bool()> ended;
};

struct Reaper {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Dropped> held;  // handed over, not yet joined
  size_t joining = 0;         // taken out of `held`, being joined
  bool started = false;
};

// Never destroyed: the program's end must not join the reaper's thread.
Reaper& reaper() {
  static auto* reaper = new Reaper;
  return *reaper;
}

void reap(Reaper& reaper) {
  pthread_setname_np(pthread_self(), kReaperThreadName);
  std::unique_lock lock(reaper.mutex);
  for (;;) {
    // Threads that ended are joined in any order, so one that never ends
    // keeps none of the others waiting.
    std::vector<Dropped> done;
    std::erase_if(reaper.held, [&](Dropped& dropped) {
      if (!dropped.ended()) return false;
      done.push_back(std::move(dropped));
      return true;
    });
    if (!done.empty()) {
      reaper.joining = done.size();
      lock.unlock();
      for (Dropped& dropped : done) {
        if (dropped.thread.joinable()) dropped.thread.join();
      }
      done.clear();
      lock.lock();
      reaper.joining = 0;
      reaper.changed.notify_all();
    }
    if (reaper.held.empty()) {
      reaper.changed.wait(lock, [&] { return !reaper.held.empty(); });
    } else {
      reaper.changed.wait_for(lock, kPollInterval);
    }
  }
}

}  // namespace

void hand_to_decoder_reaper(std::thread thread, std::function<bool()> ended) {
  Reaper& r = reaper();
  std::lock_guard lock(r.mutex);
  r.held.push_back(Dropped{std::move(thread), std::move(ended)});
  if (!r.started) {
    try {
      std::thread(reap, std::ref(r)).detach();
      r.started = true;
    } catch (const std::system_error&) {
      // Kept in `held`; the next hand-over tries to start the reaper again.
    }
  }
  r.changed.notify_all();
}

bool wait_for_reaped_decoders(std::chrono::milliseconds timeout) {
  Reaper& r = reaper();
  std::unique_lock lock(r.mutex);
  return r.changed.wait_for(lock, timeout, [&] { return r.held.empty() && r.joining == 0; });
}

}  // namespace qiro
