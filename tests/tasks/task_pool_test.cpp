#include <atomic>
#include <chrono>
#include <future>
#include <latch>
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
  std::move(late_receiver).then([&](std::optional<int> value) {
    EXPECT_EQ(value, 7);
    ran_on.set_value(std::this_thread::get_id());
  });
  std::thread sending_late([sender = std::move(late_sender)]() mutable { sender.send(7); });
  const auto sender_thread = sending_late.get_id();
  sending_late.join();
  EXPECT_EQ(ran_on.get_future().get(), sender_thread);
}

TEST(Oneshot, ADroppedSenderClosesTheChannel) {
  auto [sender, receiver] = oneshot::channel<int>();
  { auto gone = std::move(sender); }
  EXPECT_EQ(std::move(receiver).wait(), std::nullopt);

  auto [sender2, receiver2] = oneshot::channel<int>();
  bool closed = false;
  std::move(receiver2).then([&](std::optional<int> value) { closed = !value.has_value(); });
  { auto gone = std::move(sender2); }
  EXPECT_TRUE(closed);
}

TEST(TaskPool, RunsTasksOffTheSubmittingThreadAndSideBySide) {
  TaskPool pool(2);
  std::latch both_running(2);
  std::promise<std::thread::id> first, second;
  // Each task waits for the other: this ends only when two workers run at once.
  pool.submit([&] { both_running.arrive_and_wait(); first.set_value(std::this_thread::get_id()); });
  pool.submit([&] { both_running.arrive_and_wait(); second.set_value(std::this_thread::get_id()); });
  EXPECT_NE(first.get_future().get(), std::this_thread::get_id());
  EXPECT_NE(second.get_future().get(), std::this_thread::get_id());
}

TEST(TaskPool, ATaskThatThrowsLeavesTheWorkerRunning) {
  TaskPool pool(2);
  for (int i = 0; i < 4; ++i) pool.submit([] { throw std::runtime_error("task broke"); });
  std::promise<void> ran;
  pool.submit([&] { ran.set_value(); });
  ran.get_future().get();
}

TEST(TaskPool, FinishesQueuedTasksBeforeItEnds) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(2);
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
    jobs.push_back(runner.spawn([&, i] {
      all_running.arrive_and_wait();
      return i;
    }));
  }
  for (int i = 0; i < kJobs; ++i) {
    auto outcome = std::move(jobs[i]).wait();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, i);
  }
}

TEST(BlockingRunner, AJobThatThrowsAnswersAnErrorText) {
  BlockingRunner runner;
  auto outcome = runner.spawn([]() -> int { throw std::runtime_error("ffmpeg vanished"); }).wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "blocking job panicked: ffmpeg vanished");
}

TEST(BlockingRunner, WorkerAnswerKeepsTheJobsOwnErrorAndNamesARunnerFailure) {
  BlockingRunner runner;
  auto own = worker_answer(runner.spawn([] { return Result<int>(make_error("no such file")); }), "metadata worker failed: ")
                 .wait();
  EXPECT_EQ(own->error(), "no such file");
  auto broken = worker_answer(runner.spawn([]() -> Result<int> { throw std::runtime_error("x"); }),
                              "metadata worker failed: ")
                    .wait();
  EXPECT_EQ(broken->error(), "metadata worker failed: blocking job panicked: x");
}

}  // namespace
}  // namespace qiro
