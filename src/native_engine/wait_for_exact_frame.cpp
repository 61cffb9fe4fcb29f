/*
 * Asks for a frame again and again until the one displayed is the one requested, or the stream's
 * last frame stands in for a request past its end. An error from the frame source ends the wait at
 * once.
 */
#include "native_engine/wait_for_exact_frame.h"

#include <string>
#include <thread>

namespace qiro {

Result<FrameChoice> wait_for_exact_frame_by_polling(const std::function<Result<FrameChoice>()>& frame_at,
                                                    const std::function<std::optional<int64_t>()>& last_frame_at_end,
                                                    std::chrono::milliseconds limit) {
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    auto choice = frame_at();
    if (!choice) return choice;
    if (choice->displayedFrameIndex && !choice->fallback && *choice->displayedFrameIndex == choice->requestedFrameIndex) {
      return choice;
    }
    if (choice->displayedFrameIndex) {
      const std::optional<int64_t> last = last_frame_at_end();
      // With a last frame of 99, a request for 100 that displays 99 is accepted and marked exact.
      if (last && choice->requestedFrameIndex > *last && *choice->displayedFrameIndex == *last) {
        choice->exact = true;
        choice->fallback = false;
        return choice;
      }
    }
    // Tested after the poll, so even a zero limit gets one try.
    if (std::chrono::steady_clock::now() - started >= limit) {
      const std::string displayed =
          choice->displayedFrameIndex ? "Some(" + std::to_string(*choice->displayedFrameIndex) + ")" : "None";
      return make_error("native bake frame " + std::to_string(choice->requestedFrameIndex) +
                        " is not ready (displayed " + displayed + ")");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qiro
