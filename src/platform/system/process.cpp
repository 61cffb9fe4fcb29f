/*
 * Starts programs with posix_spawn, carries bytes through pipes to and from them, and reaps them.
 * Child::spawn prepares the pipes and file actions, keeps our pipe ends in a heap-allocated State
 * and enters that State in a process-wide set, which end_running_children() walks at the program's
 * end. Killing and reaping meet under the State's mutex, where `reaped` tells whether the pid
 * still belongs to the child. run_capturing() joins the parts: spawn, attach to the stopper, drain
 * both outputs against the deadline, then wait for the status. A write to a pipe whose reader has
 * gone reports EPIPE only after ignore_sigpipe() has run.
 */
#include "platform/system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/system/os_error.h"
#include "platform/system/write_all.h"

extern char** environ;

namespace qiro::process {

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

// ---- pipes

Result<void> PipeWriter::write_all(std::span<const uint8_t> bytes) {
  if (!fd_) return make_error(os_error_text(EBADF));
  return qiro::write_all(fd_.get(), bytes);
}

Result<void> PipeWriter::write_all(std::string_view text) {
  return write_all(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

namespace {

// The largest pipe an unprivileged process may make; 0 when unknown.
size_t pipe_max_size() {
  std::ifstream limit("/proc/sys/fs/pipe-max-size");
  size_t bytes = 0;
  return limit >> bytes ? bytes : 0;
}

}  // namespace

// F_SETPIPE_SZ fails with EPERM above the unprivileged limit, so a second request asks for the
// limit itself. With a capacity of 65536, a limit of 1048576 and 4194304 wanted, the first request
// fails and the second yields 1048576. An unknown limit of 0 fails `limit > before` and the pipe
// stays as it was. The answer is read back from the kernel, which may round a size up.
size_t PipeWriter::enlarge(size_t bytes) {
  if (!fd_) return 0;
  const int fd = fd_.get();
  auto capacity = [fd] {
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    return now < 0 ? size_t{0} : static_cast<size_t>(now);
  };
  auto ask = [fd](size_t size) {
    return ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()))) >= 0;
  };
  const size_t before = capacity();
  if (bytes <= before) return before;  // never smaller than it is
  if (!ask(bytes) && errno == EPERM) {
    if (const size_t limit = pipe_max_size(); limit > before && limit < bytes) (void)ask(limit);
  }
  return capacity();
}

// A signal that interrupts the read only restarts it. An empty buffer also answers 0, so a caller
// that takes 0 for end of file must pass room for at least one byte.
Result<size_t> PipeReader::read_some(std::span<uint8_t> buffer) {
  if (!fd_) return make_error(os_error_text(EBADF));
  for (;;) {
    ssize_t count = ::read(fd_.get(), buffer.data(), buffer.size());
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) return make_error(last_os_error_text());
  }
}

// Blocks until every copy of the write end is closed, including copies the child handed to its own
// children. An error part way discards what was read so far.
Result<std::string> PipeReader::read_to_end() {
  std::string all;
  uint8_t buffer[65536];
  for (;;) {
    auto count = read_some(buffer);
    if (!count) return make_error(count.error());
    if (*count == 0) return all;
    all.append(reinterpret_cast<const char*>(buffer), *count);
  }
}

// ---- child

namespace {

// Fills one field and leaves the other empty: exit(3) gives code 3, a SIGKILL gives signal 9 and
// no code, so success() is false for it.
ExitStatus status_from_wait(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // O_CLOEXEC is set as the pipe is made, so a program started by another thread at the same
  // moment cannot inherit either end and hold back end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(last_os_error_text());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

// Lives on the heap so that its address, which running_children() stores, stays the same while the
// owning Child is moved. The mutex guards `reaped` and `status`; `reaped` goes from false to true
// once, and from then on the pid may belong to another process. The pid is set before a Child
// takes the State, which matters because kill() with -1 signals every process it may.
struct Child::State {
  pid_t pid = -1;
  std::mutex mutex;
  bool reaped = false;
  ExitStatus status;
  std::optional<PipeWriter> stdin_pipe;
  std::optional<PipeReader> stdout_pipe;
  std::optional<PipeReader> stderr_pipe;
};

namespace {

// Every child not yet dropped or detached, so that the program's end can end
// them all. Lock order: this lock, then a child's own.
struct RunningChildren {
  std::mutex mutex;
  std::set<Child::State*> states;
};

RunningChildren& running_children() {
  static auto* children = new RunningChildren;  // never destroyed: used up to _Exit
  return *children;
}

// Reaps the child if it has ended, without waiting; the caller holds its
// lock. Answers waitpid's result: the pid once reaped, 0 while it runs, -1
// with errno on failure.
pid_t try_reap(Child::State& state) {
  int raw = 0;
  pid_t result;
  do {
    result = ::waitpid(state.pid, &raw, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result > 0) {
    state.status = status_from_wait(raw);
    state.reaped = true;
  }
  return result;
}

void forget_running(Child::State* state) {
  if (!state) return;
  std::lock_guard lock(running_children().mutex);
  running_children().states.erase(state);
}

}  // namespace

// The move constructor needs no such step: the pointer registered here stays valid when state_
// changes hands.
Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {
  std::lock_guard lock(running_children().mutex);
  running_children().states.insert(state_.get());
}
Child::Child(Child&&) noexcept = default;

// The registry lock is held to the end. forget_running() needs the same lock, so a Child being
// dropped on another thread cannot free its State while `killed` still points to it.
void end_running_children() {
  std::lock_guard lock(running_children().mutex);
  std::vector<Child::State*> killed;
  for (Child::State* state : running_children().states) {
    std::lock_guard child(state->mutex);
    if (!state->reaped && ::kill(state->pid, SIGKILL) == 0) killed.push_back(state);
  }
  // A process stuck in the kernel (a dead network share) may not die at
  // once: the end waits for it a little, not for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!killed.empty()) {
    std::erase_if(killed, [](Child::State* state) {
      std::lock_guard child(state->mutex);
      // A result of -1 also takes the child off the list, since asking again would not help; 0
      // keeps it for the next pass.
      return state->reaped || try_reap(*state) != 0;
    });
    if (killed.empty() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The old process must be ended and reaped before its State is replaced, or nothing would be
    // left to reap it. `other` ends with a null state_, which its destructor skips.
    if (state_) {
      (void)kill();
      (void)wait();
      forget_running(state_.get());
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

Child::~Child() {
  if (!state_) return;
  (void)kill();
  (void)wait();
  // Unregistering comes before state_ is freed as a member, so the registry holds no dangling
  // pointer.
  forget_running(state_.get());
}

// Like the other members that use state_, this needs a Child that has not been moved from or
// detached; state_ is null after either.
pid_t Child::pid() const { return state_->pid; }

// std::exchange leaves the slot empty. A plain move would leave the optional engaged around a
// moved-out pipe, and a second take would answer that instead of nothing.
std::optional<PipeWriter> Child::take_stdin() { return std::exchange(state_->stdin_pipe, std::nullopt); }
std::optional<PipeReader> Child::take_stdout() { return std::exchange(state_->stdout_pipe, std::nullopt); }
std::optional<PipeReader> Child::take_stderr() { return std::exchange(state_->stderr_pipe, std::nullopt); }

// Works in two steps. waitid with WNOWAIT blocks without the lock and leaves the zombie in place,
// so kill() can get in meanwhile; the waitpid after it runs under the lock and returns promptly
// because the process has already ended.
Result<ExitStatus> Child::wait() {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.reaped) return state.status;
  }
  // Wait without reaping, so a concurrent kill() never hits a reused pid.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno == EINTR) continue;
    std::lock_guard lock(state.mutex);
    // Another thread, through try_wait() or end_running_children(), may have reaped the child
    // since the first check. waitid then fails, but the stored status is the right answer.
    if (state.reaped) return state.status;
    return make_error(last_os_error_text());
  }
  std::lock_guard lock(state.mutex);
  if (!state.reaped) {
    int raw = 0;
    pid_t result;
    do {
      result = ::waitpid(state.pid, &raw, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return make_error(last_os_error_text());
    state.status = status_from_wait(raw);
    state.reaped = true;
  }
  return state.status;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  if (state.reaped) return std::optional<ExitStatus>(state.status);
  const pid_t result = try_reap(state);
  if (result < 0) return make_error(last_os_error_text());
  if (result == 0) return std::optional<ExitStatus>();
  return std::optional<ExitStatus>(state.status);
}

Result<void> Child::kill() {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  if (state.reaped) return {};
  // Until reaped the pid stays ours, at worst a zombie.
  if (::kill(state.pid, SIGKILL) != 0 && errno != ESRCH) return make_error(last_os_error_text());
  return {};
}

// The pid is copied out first because the State is freed before the reaper starts. Once
// unregistered, the process is no longer killed by end_running_children(), and the null state_
// keeps the destructor from killing it.
void Child::detach() && {
  // Unread pipes close here; the process only needs reaping from now on.
  const pid_t pid = state_->pid;
  const bool reaped = state_->reaped;
  forget_running(state_.get());
  state_.reset();
  if (reaped) return;
  auto reap = [pid] {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    reap();  // no thread to spare: wait here rather than leave a zombie
  }
}

// File actions run in the child in the order they are added: first 0, 1 and 2 are put in place,
// then the directory changes, then the higher descriptors close. Closing them earlier would take
// away the pipe ends that dup2 copies from. A relative program path with a slash is resolved after
// the directory change.
Result<Child> Child::spawn(const SpawnOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return make_error("no program to run");

  SpawnSetup setup;
  auto state = std::make_unique<State>();
  std::optional<Pipe> stdin_pipe, stdout_pipe, stderr_pipe;

  if (options.pipe_stdin) {
    auto pipe = make_pipe();
    if (!pipe) return make_error(pipe.error());
    stdin_pipe = std::move(*pipe);
    // The copy made by dup2 does not carry close-on-exec, so it outlives the exec while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&setup.actions, stdin_pipe->read_end.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }

  auto route_output = [&](OutputMode mode, int target, std::optional<Pipe>& pipe_slot) -> Result<void> {
    switch (mode) {
      case OutputMode::Inherit:
        return {};
      case OutputMode::Null:
        posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
        return {};
      case OutputMode::Pipe: {
        auto pipe = make_pipe();
        if (!pipe) return make_error(pipe.error());
        pipe_slot = std::move(*pipe);
        posix_spawn_file_actions_adddup2(&setup.actions, pipe_slot->write_end.get(), target);
        return {};
      }
    }
    return {};
  };
  if (auto routed = route_output(options.stdout_mode, STDOUT_FILENO, stdout_pipe); !routed) {
    return make_error(routed.error());
  }
  if (auto routed = route_output(options.stderr_mode, STDERR_FILENO, stderr_pipe); !routed) {
    return make_error(routed.error());
  }
  if (options.working_dir) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir->c_str());
  }
  // Descriptors opened by libraries without close-on-exec stay with us.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  // The child starts with no blocked signal and SIGPIPE back at its default.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &no_mask);
  // The two sets above take effect only when their flags are set here.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(options.argv.size() + 1);
  // The pointers refer to the strings in `options`, which outlive the spawn call; the trailing
  // null marks the end of the list.
  for (const std::string& argument : options.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const bool search_path = options.argv.front().find('/') == std::string::npos;
  pid_t pid = -1;
  int error = search_path ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (error != 0) return make_error(os_error_text(error));

  state->pid = pid;
  // Only our ends move into the State. The child's ends stay in the local Pipes and close on
  // return; if we kept a write end open, our reader would not see end of file.
  if (stdin_pipe) state->stdin_pipe.emplace(std::move(stdin_pipe->write_end));
  if (stdout_pipe) state->stdout_pipe.emplace(std::move(stdout_pipe->read_end));
  if (stderr_pipe) state->stderr_pipe.emplace(std::move(stderr_pipe->read_end));
  return Child(std::move(state));
}

Result<void> spawn_detached(const SpawnOptions& options) {
  auto child = Child::spawn(options);
  if (!child) return make_error(child.error());
  std::move(*child).detach();
  return {};
}

// ---- run to completion

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds for poll() until the deadline: -1 without one, 0 once passed.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  // Rounding up turns 0.4 ms left into 1, where rounding down would give 0 and make the caller
  // spin. The cap keeps the value within int: with 90 s left poll() gets 60000, and drain_both()
  // then asks again.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 60000));
}

// Reads both pipes as data arrives until both reach end of file. Answers
// false when the deadline passed first.
Result<bool> drain_both(PipeReader& out, PipeReader& err, std::string& out_bytes, std::string& err_bytes,
                        const std::optional<Clock::time_point>& deadline) {
  struct Stream {
    PipeReader* reader;
    std::string* sink;
    bool open = true;
  } streams[2] = {{&out, &out_bytes}, {&err, &err_bytes}};
  uint8_t buffer[65536];
  while (streams[0].open || streams[1].open) {
    if (deadline && Clock::now() >= *deadline) return false;
    pollfd fds[2];
    nfds_t count = 0;
    Stream* polled[2];
    for (Stream& stream : streams) {
      if (!stream.open) continue;
      // Open streams are packed to the front, and `polled` maps each slot back: with standard
      // output closed, slot 0 is standard error.
      fds[count] = {stream.reader->fd(), POLLIN, 0};
      polled[count++] = &stream;
    }
    if (::poll(fds, count, poll_timeout(deadline)) < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    for (nfds_t i = 0; i < count; ++i) {
      // A hang-up is read as well, since data may remain in the pipe; the stream closes only when
      // a read answers 0.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto read = polled[i]->reader->read_some(buffer);
      if (!read) return make_error(read.error());
      if (*read == 0) {
        polled[i]->open = false;
      } else {
        polled[i]->sink->append(reinterpret_cast<const char*>(buffer), *read);
      }
    }
  }
  return true;
}

}  // namespace

// kill() takes the child's lock while mutex_ is held. Holding mutex_ also makes detach() wait for
// a kill in progress, so the Child cannot be destroyed under it.
Result<void> RunStopper::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  return child_ ? child_->kill() : Result<void>();
}

bool RunStopper::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool RunStopper::attach(Child& child) {
  std::lock_guard lock(mutex_);
  // The pointer is stored even when already stopped, so the caller must pair attach() with
  // detach() in both cases.
  child_ = &child;
  return !stopped_;
}

void RunStopper::detach() {
  std::lock_guard lock(mutex_);
  child_ = nullptr;
}

Result<CapturedRun> run_capturing(const std::vector<std::string>& argv,
                                  std::optional<std::chrono::milliseconds> time_limit, RunStopper* stopper) {
  CapturedRun run;
  if (stopper && stopper->stopped()) {
    run.stopped = true;
    return run;
  }
  std::optional<Clock::time_point> deadline;
  // The limit counts from before the spawn, so start-up time is part of it.
  if (time_limit) deadline = Clock::now() + *time_limit;
  SpawnOptions options;
  options.argv = argv;
  options.stdout_mode = OutputMode::Pipe;
  options.stderr_mode = OutputMode::Pipe;
  auto child = Child::spawn(options);
  if (!child) return make_error(child.error());
  // Detached before the Child goes, on every way out.
  struct Attached {
    RunStopper* stopper;
    ~Attached() {
      if (stopper) stopper->detach();
    }
  } attached{stopper};
  // Covers a stop() that came between the first check and attach(), when there was no child to
  // kill. The run then continues as usual: the pipes drain and wait() collects the status.
  if (stopper && !stopper->attach(*child)) {
    if (auto killed = child->kill(); !killed) return make_error(killed.error());
  }

  auto out = child->take_stdout();
  auto err = child->take_stderr();
  auto drained = drain_both(*out, *err, run.stdout_bytes, run.stderr_bytes, deadline);
  if (!drained) return make_error(drained.error());  // the Child's drop kills and reaps it
  if (!*drained) {
    run.timed_out = true;
    if (auto killed = child->kill(); !killed) return make_error(killed.error());
  }
  auto status = child->wait();
  if (!status) return make_error(status.error());
  run.status = *status;
  run.stopped = stopper && stopper->stopped();
  return run;
}

}  // namespace qiro::process
