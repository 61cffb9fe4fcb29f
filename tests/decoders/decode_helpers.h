#pragma once
// Drives a decoder the way the render tick does: request, then take the
// frame (waiting for the exact one, as a bake does).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "native_engine/decoder_backend.h"
#include "test_media.h"

inline constexpr uint64_t kTestBudget = 256ULL << 20;

inline qiro::FrameChoice exact_frame_at(qiro::DecoderBackend& decoder, double t, bool playing = false) {
  decoder.request_window(t, t + 0.25, playing, 1, 0, kTestBudget);
  auto choice = decoder.wait_for_exact_frame(t);
  EXPECT_TRUE(choice.ok()) << (choice.ok() ? "" : choice.error());
  return choice.ok() ? *choice : qiro::FrameChoice{};
}

// The frame at t shows the index it is labelled with.
inline void expect_labelled_frame(qiro::DecoderBackend& decoder, double t, int64_t expected_index) {
  SCOPED_TRACE("t = " + std::to_string(t));
  const qiro::FrameChoice choice = exact_frame_at(decoder, t);
  ASSERT_TRUE(choice.displayedFrameIndex.has_value());
  EXPECT_EQ(*choice.displayedFrameIndex, expected_index);
  EXPECT_EQ(test_media::drawn_index(choice.frame), expected_index);
}

// Processes whose parent is this one, zombies included.
inline size_t child_process_count() {
  size_t count = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self) ++count;
  }
  return count;
}
