#pragma once
// One decoded picture: planar 8-bit YUV 4:2:0 (Y w x h, U and V
// ceil(w/2) x ceil(h/2), then A w x h with alpha), rows without gaps. The
// bytes are written once and then shared read-only by reference count; the
// frame carries no size, readers take it from the clip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>


namespace qiro {

class FrameBytes {
 public:
  // Uninitialised bytes, for a decoder that writes every one of them.
  static std::shared_ptr<FrameBytes> allocate(size_t size) { return std::shared_ptr<FrameBytes>(new FrameBytes(size)); }
  static std::shared_ptr<FrameBytes> zeroed(size_t size) {
    auto bytes = allocate(size);
    if (size) std::memset(bytes->data(), 0, size);
    return bytes;
  }

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  explicit FrameBytes(size_t size) : data_(new uint8_t[size ? size : 1]), size_(size) {}
  std::unique_ptr<uint8_t[]> data_;
  size_t size_;
};

using DecodedFrame = std::shared_ptr<const FrameBytes>;

// w*h*(2 with alpha, else 1) + 2*ceil(w/2)*ceil(h/2).
inline uint64_t frame_byte_size_of(uint32_t width, uint32_t height, bool has_alpha) {
  const uint64_t w = width, h = height;
  const uint64_t chroma = ((w + 1) / 2) * ((h + 1) / 2);
  return w * h * (has_alpha ? 2 : 1) + 2 * chroma;
}

// Buffers for a decoder's frames, all of one size, taken back once nothing
// holds the frame any more. A decoder that made every frame in fresh memory
// would have the system hand it new pages each time, and touching those
// first costs more than the copy that fills them.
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
