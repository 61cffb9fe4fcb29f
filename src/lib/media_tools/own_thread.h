#pragma once
// Long encodes (proxies, HAP versions) each get a thread of their own, so
// they never sit on the threads that answer metadata and alpha probes: an
// import's probes must not wait behind a conversion.
#include <exception>
#include <system_error>
#include <thread>
#include <type_traits>

#include "platform/system/oneshot.h"
#include "platform/system/result.h"
#include "platform/system/task_pool.h"

namespace qiro {

// Runs `job` on a new detached thread. The receiver gets its value, or an
// error text when it threw; it is closed without a value when no thread could
// be started.
template <class F>
auto spawn_on_own_thread(F job) -> oneshot::Receiver<Result<std::invoke_result_t<F&>>> {
  using Value = std::invoke_result_t<F&>;
  auto [sender, receiver] = oneshot::channel<Result<Value>>();
  try {
    std::thread([job = std::move(job), sender = std::move(sender)]() mutable {
      try {
        sender.send(Result<Value>(job()));
      } catch (const std::exception& error) {
        sender.send(Result<Value>(make_error(blocking_job_panicked(error.what()))));
      } catch (...) {
        sender.send(Result<Value>(make_error(blocking_job_panicked("unknown exception"))));
      }
    }).detach();
  } catch (const std::system_error&) {
    // The sender went down with the thread that never started.
  }
  return std::move(receiver);
}

}  // namespace qiro
