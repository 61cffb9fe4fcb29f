/*
 * Runs queued tasks on worker threads in two ways. TaskPool starts its workers up front and
 * finishes its queue before it goes; BlockingRunner adds threads as jobs arrive and drops
 * unstarted jobs at its end. In both, submit() queues under the mutex and wakes one worker, which
 * runs the task with the mutex released.
 */
#include "platform/system/task_pool.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qiro {

std::string blocking_job_panicked(const std::string& what) { return "blocking job panicked: " + what; }

namespace {

// An exception must not end a worker: the thread would take the process with it.
void run_guarded(UniqueTask& task) {
  try {
    task();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "task failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "task failed: unknown exception\n");
  }
}

}  // namespace

TaskPool::TaskPool(std::size_t workers) {
  if (workers == 0) workers = std::thread::hardware_concurrency();
  // hardware_concurrency() may answer 0, which also becomes 2 here.
  workers = std::max<std::size_t>(workers, 2);
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a worker about to sleep cannot miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::submit(UniqueTask task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    UniqueTask task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(task);
  }
}

BlockingRunner::BlockingRunner(std::size_t max_threads) : max_threads_(std::max<std::size_t>(max_threads, 1)) {}

BlockingRunner::~BlockingRunner() {
  std::deque<UniqueTask> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Comes before the joins, so waiting receivers need not sit out a long running job, and outside
  // the lock, so task destructors do not run under it.
  dropped.clear();  // closes their channels
  for (auto& thread : threads_) thread.join();
}

void BlockingRunner::submit(UniqueTask job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // idle_ includes threads woken but yet to take a job, hence the comparison with the queue.
    // With one idle thread, a first job reuses it; a second queued before it wakes gives 1 < 2 and
    // starts another. At max_threads_ jobs wait in the queue.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { work(); });
      ++idle_;  // the new thread starts idle
    }
  }
  wake_.notify_one();
}

void BlockingRunner::work() {
  for (;;) {
    UniqueTask job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
    }
    run_guarded(job);
    std::lock_guard lock(mutex_);
    ++idle_;
  }
}

}  // namespace qiro
