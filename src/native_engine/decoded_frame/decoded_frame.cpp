/*
 * Recycles frame buffers: take hands out an unused or new one, and the deleter of the last
 * reference passes it to give_back.
 */
#include "native_engine/decoded_frame/decoded_frame.h"

namespace qiro {

std::shared_ptr<FrameBytesPool> FrameBytesPool::create(size_t size, size_t kept) {
  return std::shared_ptr<FrameBytesPool>(new FrameBytesPool(size, kept));
}

std::shared_ptr<FrameBytes> FrameBytesPool::take() {
  std::shared_ptr<FrameBytes> bytes;
  {
    std::lock_guard lock(mutex_);
    if (!unused_.empty()) {
      bytes = std::move(unused_.back());
      unused_.pop_back();
    }
  }
  // Allocation happens after the lock is released, so other threads need not wait for it.
  if (!bytes) bytes = FrameBytes::allocate(size_);
  // The handed-out reference keeps the buffer inside its deleter, which
  // returns it rather than freeing it.
  FrameBytes* raw = bytes.get();
  // The weak reference lets the pool die while frames are still out.
  return std::shared_ptr<FrameBytes>(raw, [pool = weak_from_this(), bytes = std::move(bytes)](FrameBytes*) mutable {
    if (auto alive = pool.lock()) alive->give_back(std::move(bytes));
  });
}

void FrameBytesPool::give_back(std::shared_ptr<FrameBytes> bytes) {
  std::lock_guard lock(mutex_);
  if (unused_.size() < kept_) unused_.push_back(std::move(bytes));
}

}  // namespace qiro
