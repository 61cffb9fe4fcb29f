#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "native_engine/decoder_selection.h"
#include "test_media.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::ScopedEnv;
using qiro::test_support::TempFolder;

TEST(DecoderSelection, EnvironmentSwitches) {
  const std::pair<const char*, bool> decoder_values[] = {
      {"cli", true}, {"CLI", true}, {"Cli", true}, {"cli ", false}, {"clix", false}, {"", false}, {nullptr, false}};
  for (auto [value, forced] : decoder_values) {
    ScopedEnv env("QIRO_NATIVE_DECODER", value);
    EXPECT_EQ(qiro::child_process_decoder_forced(), forced) << (value ? value : "unset");
  }
  const std::pair<const char*, bool> hardware_values[] = {
      {"0", false}, {"false", false}, {"FALSE", false}, {"no", true}, {"off", true}, {"00", true}, {nullptr, true}};
  for (auto [value, allowed] : hardware_values) {
    ScopedEnv env("QIRO_NATIVE_HW_DECODE", value);
    EXPECT_EQ(qiro::hardware_decode_allowed_by_environment(), allowed) << (value ? value : "unset");
  }
}

TEST(DecoderSelection, MatroskaVp9Marker) {
  EXPECT_TRUE(qiro::has_matroska_vp9(test_media::clip_path(test_media::Kind::Vp9Alpha)));
  EXPECT_FALSE(qiro::has_matroska_vp9(test_media::clip_path(test_media::Kind::H264)));
  EXPECT_FALSE(qiro::has_matroska_vp9("/nonexistent/file.webm"));
  const TempFolder temp;
  const auto late = temp / "late-marker.bin";
  std::ofstream(late, std::ios::binary) << std::string(4096, 'x') << "V_VP9";
  EXPECT_FALSE(qiro::has_matroska_vp9(late));  // beyond the first 4096 bytes
}

TEST(DecoderSelection, BackEndPerClip) {
  using test_media::Kind;
  struct Case {
    const char* name;
    qiro::NativeClip clip;
    const char* forced;
    const char* backend;
  };
  qiro::NativeClip vp9_without_alpha = test_media::clip_of(Kind::Vp9Alpha);
  vp9_without_alpha.alphaMode = qiro::NativeAlphaMode::None;
  qiro::NativeClip missing = test_media::clip_of(Kind::H264);
  missing.path = "/nonexistent/clip.mp4";
  const Case cases[] = {
      {"H.264 in process", test_media::clip_of(Kind::H264), nullptr, "libav"},
      {"HAP alpha in process", test_media::clip_of(Kind::HapAlpha), nullptr, "libav"},
      {"forced child process", test_media::clip_of(Kind::H264), "Cli", "cli"},
      {"VP9 with alpha", test_media::clip_of(Kind::Vp9Alpha), nullptr, "cli"},
      {"same VP9 file without alpha", vp9_without_alpha, nullptr, "libav"},
      {"missing file", missing, nullptr, "cli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("QIRO_NATIVE_DECODER", c.forced);
    auto decoder = qiro::choose_decoder_backend(c.clip, "ffmpeg");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->decoder_diagnostics().decoderBackend, c.backend);
  }
}

}  // namespace
