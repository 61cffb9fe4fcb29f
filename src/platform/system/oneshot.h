#pragma once
// A one-shot channel: one value from one sender to one receiver, across
// threads. The receiver either waits for it or leaves a continuation that runs
// on the sending thread. A sender dropped without sending closes the channel,
// which the receiver sees as an empty optional.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qiro::oneshot {

namespace detail {

template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool done = false;  // sent, or closed without a value
  std::function<void(std::optional<T>)> continuation;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      finish(std::nullopt);
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { finish(std::nullopt); }

  // Only the first send counts; the sender is spent afterwards.
  void send(T value) { finish(std::optional<T>(std::move(value))); }

 private:
  void finish(std::optional<T> value) {
    auto shared = std::exchange(shared_, nullptr);
    if (!shared) return;
    std::function<void(std::optional<T>)> continuation;
    {
      std::lock_guard lock(shared->mutex);
      shared->done = true;
      if (shared->continuation) {
        continuation = std::move(shared->continuation);
      } else {
        shared->value = std::move(value);
      }
    }
    shared->ready.notify_all();
    // Outside the lock: the continuation may do anything, also answer a page.
    if (continuation) continuation(std::move(value));
  }

  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Blocks until the value arrives; empty when the sender was dropped.
  std::optional<T> wait() && {
    auto shared = std::exchange(shared_, nullptr);
    std::unique_lock lock(shared->mutex);
    shared->ready.wait(lock, [&] { return shared->done; });
    return std::move(shared->value);
  }

  // Runs `continuation` with the value: at once when it is there already,
  // otherwise on the sending thread when it arrives. Never blocks.
  void then(std::function<void(std::optional<T>)> continuation) && {
    auto shared = std::exchange(shared_, nullptr);
    std::optional<T> value;
    {
      std::lock_guard lock(shared->mutex);
      if (!shared->done) {
        shared->continuation = std::move(continuation);
        return;
      }
      value = std::move(shared->value);
    }
    continuation(std::move(value));
  }

 private:
  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto shared = std::make_shared<detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace qiro::oneshot
