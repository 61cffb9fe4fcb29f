/*
 * Runs small system programs to check how children are started, fed, read, stopped and reaped.
 * Child gives direct control of one process and its pipes, while run_capturing runs a program to
 * its end and collects both output streams. Many tests turn on order: a pipe must be closed before
 * its reader sees the end, and a pid counts as gone only after the child was reaped. The calls to
 * ignore_sigpipe change the whole test process.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace qiro::process;

SpawnOptions options_for(std::vector<std::string> argv) {
  SpawnOptions options;
  options.argv = std::move(argv);
  return options;
}

// Signal 0 sends nothing and just checks the pid. A zombie still counts as existing, so ESRCH
// means the process has ended and was reaped too.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Polls instead of sleeping a fixed time; gives up after a generous while.
bool eventually_gone(pid_t pid) {
  // 3000 attempts of 10 ms make about 30 seconds.
  for (int attempt = 0; attempt < 3000; ++attempt) {
    if (process_gone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Process, MissingProgramAnswersTheSystemText) {
  // One program is given by its path and the other is looked up on PATH; both must fail at the
  // spawn with the same text.
  for (const char* program : {"/no/such/qiro-program", "qiro-no-such-program-on-path"}) {
    auto child = Child::spawn(options_for({program}));
    ASSERT_FALSE(child.ok()) << program;
    EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
  }
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // printf repeats its format for each further argument, so the bars show where one argument ends.
  // A shell would have expanded $HOME and run the echo.
  auto run = run_capturing({"printf", "%s|", "a b", "$HOME", "; echo no", "'\"*"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->status.success());
  EXPECT_EQ(run->stdout_bytes, "a b|$HOME|; echo no|'\"*|");
}

TEST(Process, StandardInputIsTheNullDeviceUnlessPiped) {
  auto run = run_capturing({"readlink", "/proc/self/fd/0"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, "/dev/null\n");
}

TEST(Process, ChildGetsOnlyTheThreeStandardDescriptors) {
  // Also a descriptor some library opened without close-on-exec.
  qiro::UniqueFd inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable.valid());
  // $$ is the shell's own pid, so the list leaves out the descriptor ls opens to read the folder.
  auto run = run_capturing({"sh", "-c", "ls /proc/$$/fd"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, "0\n1\n2\n");
}

TEST(Process, CapturesLongOutputOnBothStreamsWithoutDeadlock) {
  // Far more than a pipe holds, on both streams at once, interleaved.
  auto run = run_capturing(
      {"sh", "-c", "i=0; while [ $i -lt 20000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; exit 3"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->status.code, 3);
  EXPECT_FALSE(run->status.success());
  std::ostringstream expected_out, expected_err;
  // The loop writes far more than a pipe buffer to each stream. Reading one to its end before the
  // other would leave the child blocked on the full one.
  for (int i = 0; i < 20000; ++i) {
    expected_out << "out" << i << "\n";
    expected_err << "err" << i << "\n";
  }
  EXPECT_EQ(run->stdout_bytes, expected_out.str());
  EXPECT_EQ(run->stderr_bytes, expected_err.str());
}

// `cat` with both its standard input and output piped to us.
auto spawn_piped_cat() {
  SpawnOptions options = options_for({"cat"});
  options.pipe_stdin = true;
  options.stdout_mode = OutputMode::Pipe;
  return Child::spawn(options);
}

TEST(Process, PipedStdinReachesTheChildAndClosingEndsIt) {
  auto child = spawn_piped_cat();
  ASSERT_TRUE(child.ok()) << child.error();
  auto input = child->take_stdin();
  auto output = child->take_stdout();
  ASSERT_TRUE(input && output);
  // The pipe was handed over by the first call, so a second finds none.
  EXPECT_FALSE(child->take_stdin().has_value());
  ASSERT_TRUE(input->write_all(std::string_view("frame bytes")).ok());
  // cat ends when its input does. Without this close, read_to_end below would wait for ever.
  input->close();
  EXPECT_EQ(*output->read_to_end(), "frame bytes");
  EXPECT_TRUE(child->wait()->success());
}

TEST(Process, EnlargedPipeGrowsAsFarAsAllowedNeverShrinksAndStillCarriesEverything) {
  auto child = spawn_piped_cat();
  ASSERT_TRUE(child.ok()) << child.error();
  auto input = child->take_stdin();
  auto output = child->take_stdout();
  const size_t before = static_cast<size_t>(::fcntl(input->fd(), F_GETPIPE_SZ));
  EXPECT_EQ(input->enlarge(1024), before);  // asking for less keeps the pipe as it is
  const size_t frame = 8294400;
  const size_t grown = input->enlarge(frame);
  EXPECT_EQ(grown, static_cast<size_t>(::fcntl(input->fd(), F_GETPIPE_SZ)));
  EXPECT_GE(grown, before);  // where the system refuses, no error and no change
  std::string bytes(frame, 'f');
  // cat writes back while it reads, so with one thread both pipes could fill and each side would
  // wait for the other. The writer needs its own thread while this one reads.
  std::thread writer([&] {
    EXPECT_TRUE(input->write_all(std::string_view(bytes)).ok());
    input->close();
  });
  const auto read = output->read_to_end();
  // Joined before the ASSERT, which may return early; destroying a thread that is still joinable
  // ends the program.
  writer.join();
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->size(), frame);
  EXPECT_TRUE(child->wait()->success());
}

TEST(Process, WritingToAChildThatLeftFailsInsteadOfKillingUs) {
  ignore_sigpipe();
  SpawnOptions options = options_for({"true"});
  options.pipe_stdin = true;
  auto child = Child::spawn(options);
  ASSERT_TRUE(child.ok());
  auto input = child->take_stdin();
  // After the wait the child is gone and the pipe has no reader, so the write fails with EPIPE and
  // not by chance of timing.
  ASSERT_TRUE(child->wait().ok());
  auto written = input->write_all(std::string(1 << 20, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
}

TEST(Process, ChildStartsWithSigpipeAtItsDefault) {
  ignore_sigpipe();
  auto run = run_capturing({"grep", "^SigIgn:", "/proc/self/status"});
  ASSERT_TRUE(run.ok());
  // The mask is hexadecimal; SIGPIPE (13) is bit 12.
  unsigned long long ignored = std::stoull(run->stdout_bytes.substr(run->stdout_bytes.find(':') + 1), nullptr, 16);
  // For signal 13 the mask is 1 << 12, hexadecimal 1000. The bit must be clear in the child
  // although this process ignores the signal, since ignored signals are otherwise inherited
  // through exec.
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
}

TEST(Process, KillThenWaitReportsTheSignalAndRepeats) {
  auto child = Child::spawn(options_for({"sleep", "30"}));
  ASSERT_TRUE(child.ok());
  // The call succeeds with an empty status, which means the child is still running.
  EXPECT_FALSE(child->try_wait()->has_value());
  ASSERT_TRUE(child->kill().ok());
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->signal, SIGKILL);
  // A child ended by a signal has no exit code. The second wait must give the same answer, though
  // the system reports a child's end just once.
  EXPECT_FALSE(status->code.has_value());
  EXPECT_EQ(child->wait()->signal, SIGKILL);
  EXPECT_TRUE(child->kill().ok());  // after reaping: nothing to do
}

TEST(Process, KillFromAnotherThreadWakesAWaiter) {
  auto child = Child::spawn(options_for({"sleep", "30"}));
  ASSERT_TRUE(child.ok());
  std::thread killer([&] {
    // The pause gives the main thread time to be inside wait() when the kill comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (void)child->kill();
  });
  auto status = child->wait();
  killer.join();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->signal, SIGKILL);
}

// The user's cancel of a running program: stopped from another thread, the
// run ends at once and says so; stopped before, the program never starts.
TEST(Process, AStoppedRunEndsAtOnceAndOneStoppedBeforeNeverStarts) {
  RunStopper stopper;
  const qiro::test_support::TempFolder dir;
  const auto started = dir / "started";
  // The cancel comes once the program runs, however long its start took; a
  // program that ran out its time would end by itself, not by the signal.
  std::thread canceller([&] {
    // Waits up to about 30 seconds for the file, then stops the run either way so that the test
    // cannot hang.
    for (int i = 0; i < 3000 && !std::filesystem::exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(stopper.stop().ok());
  });
  // The path arrives as $0. The echo comes before the touch, so the output is already written when
  // the canceller sees the file. exec turns the shell into sleep; a separate sleep would survive
  // the shell's kill and hold the output pipe open.
  auto run = run_capturing({"sh", "-c", "echo started; touch \"$0\"; exec sleep 60", started.string()},
                           std::nullopt, &stopper);
  canceller.join();
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->stopped);
  EXPECT_EQ(run->status.signal, SIGKILL);
  EXPECT_EQ(run->stdout_bytes, "started\n");

  // The same stopper is used again and stays stopped, so touch must not run and its file must be
  // missing.
  auto never = run_capturing({"touch", (dir / "ran").string()}, std::nullopt, &stopper);
  ASSERT_TRUE(never.ok());
  EXPECT_TRUE(never->stopped);
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));

  // A stopper that is passed but not used leaves the run as it would be without one.
  RunStopper unused;
  auto plain = run_capturing({"true"}, std::nullopt, &unused);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->stopped);
  EXPECT_TRUE(plain->status.success());
}

TEST(Process, DroppingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    auto child = Child::spawn(options_for({"sleep", "30"}));
    ASSERT_TRUE(child.ok());
    pid = child->pid();
  }
  // Reaped: no zombie is left under that pid.
  EXPECT_TRUE(process_gone(pid));
  // waitpid answers -1 because this process no longer has such a child to wait for.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

// The program's end waits for no thread, so a child held by one (a decoder's
// ffmpeg, an encoder) is ended and reaped by the end itself.
TEST(Process, TheProgramsEndEndsAndReapsEveryChildStillHeld) {
  auto held = Child::spawn(options_for({"sleep", "30"}));
  ASSERT_TRUE(held.ok());
  std::optional<Child> on_a_thread;
  {
    auto child = Child::spawn(options_for({"sleep", "30"}));
    ASSERT_TRUE(child.ok());
    // Moves the child into another object, which must not lose it from the children that are ended
    // below.
    on_a_thread.emplace(std::move(*child));
  }
  auto detached = Child::spawn(options_for({"sleep", "30"}));
  ASSERT_TRUE(detached.ok());
  // The pid is kept because detach() takes the child over.
  const pid_t detached_pid = detached->pid();
  std::move(*detached).detach();

  end_running_children();
  for (pid_t pid : {held->pid(), on_a_thread->pid()}) {
    EXPECT_TRUE(process_gone(pid)) << "killed and reaped, no zombie";
  }
  // The child was already reaped by the call above, yet wait() must still report how it ended.
  auto status = held->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_FALSE(process_gone(detached_pid)) << "a detached program is no longer ours";
  ::kill(detached_pid, SIGKILL);
  // Reaping a detached program happens in the background, so its pid may stay for a moment after
  // the kill.
  EXPECT_TRUE(eventually_gone(detached_pid));
}

TEST(Process, DetachedProgramRunsOnAndIsReaped) {
  auto child = Child::spawn(options_for({"sleep", "0.2"}));
  ASSERT_TRUE(child.ok());
  pid_t pid = child->pid();
  std::move(*child).detach();
  // A zombie would still answer kill(pid, 0).
  EXPECT_TRUE(eventually_gone(pid));
}

TEST(Process, SpawnDetachedStartsTheProgram) {
  EXPECT_TRUE(spawn_detached(options_for({"true"})).ok());
  // A program that cannot be started is reported by the call itself, even though nobody waits for
  // it later.
  EXPECT_FALSE(spawn_detached(options_for({"/no/such/qiro-program"})).ok());
}

TEST(Process, WorkingFolderAndNullOutput) {
  SpawnOptions options = options_for({"pwd"});
  // /usr differs from the folder the tests run in, so pwd shows that the setting took effect.
  options.working_dir = "/usr";
  options.stdout_mode = OutputMode::Pipe;
  options.stderr_mode = OutputMode::Null;
  auto child = Child::spawn(options);
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(*child->take_stdout()->read_to_end(), "/usr\n");
  EXPECT_TRUE(child->wait()->success());
}

}  // namespace
