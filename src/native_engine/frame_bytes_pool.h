#pragma once
// Buffers for a decoder's frames, all of one size, taken back once nothing
// holds the frame any more. A decoder that made every frame in fresh memory
// would have the system hand it new pages each time, and touching those
// first costs more than the copy that fills them.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "native_engine/decoded_frame.h"

namespace qiro {

class FrameBytesPool : public std::enable_shared_from_this<FrameBytesPool> {
 public:
  // Keeps at most `kept` unused buffers of `size` bytes.
  static std::shared_ptr<FrameBytesPool> create(size_t size, size_t kept);

  // Bytes of the pool's size, their content left over, for a writer that
  // fills every one. They come back when the last reference drops, on any
  // thread, or are freed when the pool has gone.
  std::shared_ptr<FrameBytes> take();

 private:
  FrameBytesPool(size_t size, size_t kept) : size_(size), kept_(kept) {}
  void give_back(std::shared_ptr<FrameBytes> bytes);

  const size_t size_;
  const size_t kept_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<FrameBytes>> unused_;
};

}  // namespace qiro
