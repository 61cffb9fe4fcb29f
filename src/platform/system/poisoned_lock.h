#pragma once
// A mutex around a value that remembers whether a holder left it because an
// exception ended its work. The mark is never cleared; every taker still gets
// the value and decides what to do with a poisoned lock.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qiro {

inline constexpr const char* kPoisonedLockError = "poisoned lock: another task failed inside";

template <class T>
class PoisonedLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_),
          was_poisoned_(other.was_poisoned_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() { release(); }

    // True when an earlier holder left by an exception.
    bool poisoned() const { return was_poisoned_; }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

    // Unlocks early; marks the lock poisoned if an exception is unwinding
    // through this holder.
    void release() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_.store(true);
      owner_ = nullptr;
      lock_.unlock();
    }

   private:
    friend class PoisonedLock;
    Guard(PoisonedLock* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner),
          lock_(std::move(lock)),
          exceptions_at_entry_(std::uncaught_exceptions()),
          was_poisoned_(owner->poisoned_.load()) {}

    PoisonedLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
    bool was_poisoned_;
  };

  PoisonedLock() = default;
  explicit PoisonedLock(T value) : value_(std::move(value)) {}
  PoisonedLock(const PoisonedLock&) = delete;
  PoisonedLock& operator=(const PoisonedLock&) = delete;

  Guard lock() { return Guard(this, std::unique_lock<std::mutex>(mutex_)); }

  // Empty when another holder has the lock right now.
  std::optional<Guard> try_lock() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(this, std::move(lock));
  }

  bool is_poisoned() const { return poisoned_.load(); }

  // For code that catches an exception but must still leave the mark.
  void mark_poisoned() { poisoned_.store(true); }

 private:
  mutable std::mutex mutex_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

}  // namespace qiro
