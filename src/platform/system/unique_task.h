#pragma once
// A move-only piece of work with no arguments and no result: lets a task own
// what cannot be copied (an IPC request with its payload, a one-shot sender).
#include <memory>
#include <type_traits>
#include <utility>

namespace qiro {

class UniqueTask {
 public:
  UniqueTask() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueTask>>>
  UniqueTask(F&& work) : work_(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(work))) {}

  explicit operator bool() const { return work_ != nullptr; }
  void operator()() { work_->run(); }

 private:
  struct Work {
    virtual ~Work() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Holder final : Work {
    explicit Holder(F work) : work(std::move(work)) {}
    void run() override { work(); }
    F work;
  };

  std::unique_ptr<Work> work_;
};

}  // namespace qiro
