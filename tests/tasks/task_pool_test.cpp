/*
 * Tests the one-value channel and the two thread runners built to work with it or beside it. Most
 * checks rest on tasks that meet: each blocks until the others have arrived, so they can finish
 * only if enough threads run at once. The rest cover how things end: a sender dropped unused, a
 * task that throws, and a pool destroyed with work still queued.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/oneshot.h"
#include "platform/system/task_pool.h"

namespace qiro {
namespace {

TEST(Oneshot, DeliversToAWaiterOrAContinuation) {
  auto [sender, receiver] = oneshot::channel<std::string>();
  std::thread sending([sender = std::move(sender)]() mutable { sender.send("value"); });
  EXPECT_EQ(std::move(receiver).wait(), "value");
  sending.join();

  // A continuation left before the value runs on the sending thread.
  auto [late_sender, late_receiver] = oneshot::channel<int>();
  std::promise<std::thread::id> ran_on;
  // Registered before the sending thread exists, so the value cannot arrive first and the
  // continuation has to run on that thread.
  std::move(late_receiver).then([&](std::optional<int> value) {
    EXPECT_EQ(value, 7);
    ran_on.set_value(std::this_thread::get_id());
  });
  std::thread sending_late([sender = std::move(late_sender)]() mutable { sender.send(7); });
  // Read before join(), after which the thread object no longer has an id.
  const auto sender_thread = sending_late.get_id();
  sending_late.join();
  EXPECT_EQ(ran_on.get_future().get(), sender_thread);
}

TEST(Oneshot, ADroppedSenderClosesTheChannel) {
  auto [sender, receiver] = oneshot::channel<int>();
  { auto gone = std::move(sender); }
  // The sender moved into a local that died at its closing brace without sending, so the wait ends
  // with an empty optional.
  EXPECT_EQ(std::move(receiver).wait(), std::nullopt);

  auto [sender2, receiver2] = oneshot::channel<int>();
  bool closed = false;
  std::move(receiver2).then([&](std::optional<int> value) { closed = !value.has_value(); });
  { auto gone = std::move(sender2); }
  // Read without any waiting: the continuation must already have run while the sender was being
  // destroyed.
  EXPECT_TRUE(closed);
}

TEST(TaskPool, RunsTasksOffTheSubmittingThreadAndSideBySide) {
  TaskPool pool(2);
  std::latch both_running(2);
  std::promise<std::thread::id> first, second;
  // Each task waits for the other: this ends only when two workers run at once.
  pool.submit([&] { both_running.arrive_and_wait(); first.set_value(std::this_thread::get_id()); });
  pool.submit([&] { both_running.arrive_and_wait(); second.set_value(std::this_thread::get_id()); });
  // The get() calls also keep the latch and promises in place until both tasks have answered.
  EXPECT_NE(first.get_future().get(), std::this_thread::get_id());
  EXPECT_NE(second.get_future().get(), std::this_thread::get_id());
}

TEST(TaskPool, ATaskThatThrowsLeavesTheWorkerRunningAndIsReported) {
  TaskPool pool(2);
  ::testing::internal::CaptureStderr();
  // Four throwers for two workers: if a throw ended its worker, none would be left for the tasks
  // below.
  for (int i = 0; i < 4; ++i) pool.submit([] { throw std::runtime_error("task broke"); });
  // These two finish only when both workers are still there to run them side
  // by side; they give up after a while, so a lost worker fails the test
  // rather than hanging it.
  std::mutex mutex;
  std::condition_variable arrived;
  int running = 0;
  std::atomic<int> met{0};
  // The first to arrive releases the mutex while it waits; the second raises running to 2 and
  // wakes it, so both count. With a single worker the first times out uncounted, and the second
  // then finds running at 2 and counts alone, which leaves met at 1.
  auto meet = [&] {
    std::unique_lock lock(mutex);
    ++running;
    arrived.notify_all();
    if (arrived.wait_for(lock, std::chrono::seconds(20), [&] { return running == 2; })) ++met;
  };
  std::promise<void> first, second;
  pool.submit([&] { meet(); first.set_value(); });
  pool.submit([&] { meet(); second.set_value(); });
  // Longer than the 20 seconds in meet, so a lost worker shows up as a wrong count and not as a
  // timeout here.
  ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready) << "no worker left";
  ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready) << "no worker left";
  EXPECT_EQ(met.load(), 2) << "a worker ended";
  // Every thrower had run before the workers took the last two tasks.
  std::string reports;
  // The four lines are equal, so it does not matter which worker reports first.
  for (int i = 0; i < 4; ++i) reports += "task failed: task broke\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), reports);
}

TEST(TaskPool, FinishesQueuedTasksBeforeItEnds) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(2);
    // Far more tasks than workers, so many are likely still queued when the scope closes. The
    // count is declared outside the scope and outlives the pool that updates it.
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(BlockingRunner, GrowsSoLongJobsDoNotWaitForEachOther) {
  BlockingRunner runner(16);
  constexpr int kJobs = 6;
  std::latch all_running(kJobs);
  std::vector<oneshot::Receiver<Result<int>>> jobs;
  for (int i = 0; i < kJobs; ++i) {
    // Each job waits for the other five, so fewer than six threads would never finish. The index
    // is captured by copy because the loop moves on while the jobs run.
    jobs.push_back(runner.spawn([&, i] {
      all_running.arrive_and_wait();
      return i;
    }));
  }
  for (int i = 0; i < kJobs; ++i) {
    auto outcome = std::move(jobs[i]).wait();
    // Two layers: the optional is empty if the channel closed without a value, and the result
    // inside it holds an error if the job threw.
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, i);
  }
}

TEST(BlockingRunner, AJobThatThrowsAnswersAnErrorText) {
  BlockingRunner runner;
  // The return type is spelled out because a body that just throws would be deduced as void.
  auto outcome = runner.spawn([]() -> int { throw std::runtime_error("ffmpeg vanished"); }).wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "blocking job panicked: ffmpeg vanished");
}

TEST(BlockingRunner, WorkerAnswerKeepsTheJobsOwnErrorAndNamesARunnerFailure) {
  BlockingRunner runner;
  // The job ran and returned an error of its own, which must come through without the prefix.
  auto own = worker_answer(runner.spawn([] { return Result<int>(make_error("no such file")); }), "metadata worker failed: ")
                 .wait();
  EXPECT_EQ(own->error(), "no such file");
  auto broken = worker_answer(runner.spawn([]() -> Result<int> { throw std::runtime_error("x"); }),
                              "metadata worker failed: ")
                    .wait();
  // Here the job threw, so the caller's prefix is put before the runner's own text, which in turn
  // ends with the exception's message.
  EXPECT_EQ(broken->error(), "metadata worker failed: blocking job panicked: x");
}

}  // namespace
}  // namespace qiro
