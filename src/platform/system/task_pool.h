#pragma once
// Threads for work that must not run on the main thread.
// TaskPool: a fixed set of workers for the asynchronous commands; a task
// should finish quickly or hand long work on.
// BlockingRunner: threads for long jobs (ffmpeg conversions, probes) that may
// block for minutes; it grows on demand, so a long job never holds up a task.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/system/oneshot.h"
#include "platform/system/result.h"
#include "platform/system/unique_task.h"

namespace qiro {

// The failure texts of a blocking job, as the receiving side sees them.
inline constexpr const char* kBlockingJobCancelled = "blocking job was cancelled";
std::string blocking_job_panicked(const std::string& what);

// `job` as a task that sends its value, or the text of what it threw, to the
// receiver beside it. A task dropped before it runs closes the receiver
// without a value.
template <class F>
auto one_shot_job(F job) {
  using Value = std::invoke_result_t<F&>;
  auto [sender, receiver] = oneshot::channel<Result<Value>>();
  auto task = [job = std::move(job), sender = std::move(sender)]() mutable {
    try {
      sender.send(Result<Value>(job()));
    } catch (const std::exception& error) {
      sender.send(Result<Value>(make_error(blocking_job_panicked(error.what()))));
    } catch (...) {
      sender.send(Result<Value>(make_error(blocking_job_panicked("unknown exception"))));
    }
  };
  return std::pair{std::move(task), std::move(receiver)};
}

// Runs `job` on a new detached thread, for long work that must not take one
// of the runner's threads. The receiver gets its value, or an error text when
// it threw; it is closed without a value when no thread could be started.
template <class F>
auto spawn_on_own_thread(F job) -> oneshot::Receiver<Result<std::invoke_result_t<F&>>> {
  auto [task, receiver] = one_shot_job(std::move(job));
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
    // The sender went down with the thread that never started.
  }
  return std::move(receiver);
}

class TaskPool {
 public:
  // At least two workers; by default one per processor.
  explicit TaskPool(std::size_t workers = 0);
  ~TaskPool();  // runs what is queued, then joins the workers
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(UniqueTask task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueTask> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

class BlockingRunner {
 public:
  explicit BlockingRunner(std::size_t max_threads = 64);
  ~BlockingRunner();  // drops jobs not yet started, joins the running ones
  BlockingRunner(const BlockingRunner&) = delete;
  BlockingRunner& operator=(const BlockingRunner&) = delete;

  // Runs `job` on a blocking thread. The receiver gets its value, or an error
  // text when the job threw; it is closed without a value when the job was
  // dropped before it started.
  template <class F>
  auto spawn(F job) -> oneshot::Receiver<Result<std::invoke_result_t<F&>>> {
    auto [task, receiver] = one_shot_job(std::move(job));
    submit(std::move(task));
    return std::move(receiver);
  }

  void submit(UniqueTask job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueTask> queue_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The answer of a command whose job returns its own Result: the job's value or
// error text as it is, and a job that threw or was dropped as
// "{what} worker failed: {runner's text}" ("proxy worker failed: ...").
template <class T>
oneshot::Receiver<Result<T>> worker_answer(oneshot::Receiver<Result<Result<T>>> job, std::string worker_failed_prefix) {
  auto [sender, receiver] = oneshot::channel<Result<T>>();
  std::move(job).then([sender = std::make_shared<oneshot::Sender<Result<T>>>(std::move(sender)),
                       prefix = std::move(worker_failed_prefix)](std::optional<Result<Result<T>>> outcome) {
    if (!outcome) {
      sender->send(make_error(prefix + kBlockingJobCancelled));
    } else if (!*outcome) {
      sender->send(make_error(prefix + outcome->error()));
    } else {
      sender->send(std::move(**outcome));
    }
  });
  return std::move(receiver);
}

}  // namespace qiro
