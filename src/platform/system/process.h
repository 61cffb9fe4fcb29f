#pragma once
// Child processes. Programs start from an argument list, never through a
// shell; standard input is the null device unless piped; every descriptor of
// ours is close-on-exec, and the child gets no descriptor beyond 0, 1 and 2.
// A Child that is dropped while its process runs kills and reaps it, so no
// zombie is left behind.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/result.h"
#include "platform/system/unique_fd.h"

namespace qiro::process {

// Called once at start-up: a closed pipe must fail the write, not end us.
// Children get the default disposition back.
void ignore_sigpipe();

enum class OutputMode { Inherit, Null, Pipe };

struct SpawnOptions {
  // argv[0] is the program: a path, or a bare name looked up on PATH.
  std::vector<std::string> argv;
  bool pipe_stdin = false;  // otherwise the null device
  OutputMode stdout_mode = OutputMode::Inherit;
  OutputMode stderr_mode = OutputMode::Inherit;
  std::optional<std::filesystem::path> working_dir;
};

struct ExitStatus {
  std::optional<int> code;    // set when the process exited
  std::optional<int> signal;  // set when a signal ended it
  bool success() const { return code && *code == 0; }
};

// Our end of a pipe to the child.
class PipeWriter {
 public:
  explicit PipeWriter(UniqueFd fd) : fd_(std::move(fd)) {}
  // Writes everything or fails with the system's text (EPIPE once the child
  // closed its end).
  Result<void> write_all(std::span<const uint8_t> bytes);
  Result<void> write_all(std::string_view text);
  // Asks the system to let the pipe hold `bytes`, or as much of that as its
  // limit for unprivileged pipes allows; answers the pipe's capacity after
  // (unchanged where the system refuses, which is no error).
  size_t enlarge(size_t bytes);
  // Sends end of file to the child.
  void close() { fd_.reset(); }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

class PipeReader {
 public:
  explicit PipeReader(UniqueFd fd) : fd_(std::move(fd)) {}
  // 0 at end of file.
  Result<size_t> read_some(std::span<uint8_t> buffer);
  Result<std::string> read_to_end();
  void close() { fd_.reset(); }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

class Child {
 public:
  // Fails with the system's text when the program cannot be started
  // (e.g. "No such file or directory (os error 2)").
  static Result<Child> spawn(const SpawnOptions& options);

  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  pid_t pid() const;

  // The pipe ends, once each; empty when not piped or already taken.
  std::optional<PipeWriter> take_stdin();
  std::optional<PipeReader> take_stdout();
  std::optional<PipeReader> take_stderr();

  // Waits for the end and reaps. Safe to call from one thread while another
  // calls kill(); later calls answer the same status.
  Result<ExitStatus> wait();
  // Reaps if the process has ended; empty while it runs.
  Result<std::optional<ExitStatus>> try_wait();
  // SIGKILL; nothing happens once the process has been reaped.
  Result<void> kill();

  // Hands the process to a background reaper and lets it run on: used for
  // programs started and not waited for (xdg-open).
  void detach() &&;

  struct State;

 private:
  explicit Child(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// At the program's end, which waits for no thread: kills and reaps every
// child that is still ours (not detached), whoever holds it. Children the
// drop of a thread's objects would have ended (decoders, encoders) do not
// outlive the program.
void end_running_children();

// Starts a program that is not waited for; a background thread reaps it.
Result<void> spawn_detached(const SpawnOptions& options);

struct CapturedRun {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
  bool timed_out = false;  // killed at the time limit; the output is what came before
  bool stopped = false;    // ended by its RunStopper (or never started)
};

// Lets another thread end one run of run_capturing: stop() kills its program
// while it runs, and a run that has not started yet does not start.
// Thread-safe.
class RunStopper {
 public:
  Result<void> stop();
  bool stopped() const;

  // For run_capturing: the child it started (false when stopped before, so
  // that the run kills it at once), and its end.
  bool attach(Child& child);
  void detach();

 private:
  mutable std::mutex mutex_;
  Child* child_ = nullptr;
  bool stopped_ = false;
};

// Runs argv to completion with standard input from the null device, reading
// standard output and standard error together so neither pipe can fill up.
// With a time limit, a program still running when it passes is killed and
// reaped; so is one its stopper stops. Fails only when the program cannot be
// started or waited for.
Result<CapturedRun> run_capturing(const std::vector<std::string>& argv,
                                  std::optional<std::chrono::milliseconds> time_limit = std::nullopt,
                                  RunStopper* stopper = nullptr);

}  // namespace qiro::process
