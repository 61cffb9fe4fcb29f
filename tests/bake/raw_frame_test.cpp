// The raw frame request: the folder header, the body checks, and a folder
// path that is not ASCII.
#include <gtest/gtest.h>

#include "bake_fixture.h"
#include "decoded_video.h"
#include "bake/ffmpeg_child.h"
#include "bake/streaming_commands.h"

namespace qiro::bake::testing {
namespace {

// A missing header and an unrelated one give the same error, while a header that is present but
// empty is accepted as an empty path.
TEST(BakeDirectoryHeader, IsRequiredAsciiAndPercentDecoded) {
  using Headers = std::map<std::string, std::string>;
  EXPECT_EQ(bake_directory_from_headers({}).error(), "output bake directory is required");
  EXPECT_EQ(bake_directory_from_headers(Headers{{"x-other", "/a"}}).error(), "output bake directory is required");
  const std::string invalid = "output bake directory header is invalid: failed to convert header to a str";
  // The raw Korean bytes lie outside ASCII, and the DEL character 0x7f on the next line is refused
  // too. A tab passes, as the accepted list shows.
  EXPECT_EQ(bake_directory_from_headers(Headers{{"x-output-bake-directory", "/home/홍길동"}}).error(), invalid);
  EXPECT_EQ(bake_directory_from_headers(Headers{{"x-output-bake-directory", "/a\x7f"}}).error(), invalid);

  // Decoding runs once, so %25 becomes a plain percent sign. The Korean name arrives as its UTF-8
  // bytes, three escapes to a syllable.
  const std::pair<const char*, const char*> accepted[] = {
      {"/home/al/output-bakes/p/o", "/home/al/output-bakes/p/o"},
      {"/home/%ED%99%8D%EA%B8%B8%EB%8F%99/x", "/home/홍길동/x"},
      {"/my%20folder/100%25", "/my folder/100%"},
      {"\t/a b", "\t/a b"},
      {"", ""},
      // Not percent-encoding: taken as it stands.
      {"/home/100%/x", "/home/100%/x"},
  };
  for (auto [value, directory] : accepted) {
    auto decoded = bake_directory_from_headers(Headers{{"x-output-bake-directory", value}});
    ASSERT_TRUE(decoded) << value << ": " << decoded.error();
    EXPECT_EQ(*decoded, directory);
  }
}

// Each request gets past the check that stopped the one before it, so the expected errors pin the
// order: path, cache folder, running encoder, body kind, body size.
TEST_F(BakeTest, RawFrameRefusalsComeInTheirOrder) {
  const std::string folder = prepare();
  EXPECT_EQ(write_frame("", grey_frame(64, 36, 0))->error(),
            "failed to resolve output bake path: No such file or directory (os error 2)");
  // This folder exists, so it resolves and fails only on its place.
  EXPECT_EQ(write_frame(temp.path().string(), grey_frame(64, 36, 0))->error(),
            "output bake path is outside the output bake cache");
  EXPECT_EQ(write_frame(folder, grey_frame(64, 36, 0))->error(), "output bake encoder is not running");

  ok(start(folder, 1920, 1080));
  // Invoked directly, because the body has to be a JSON array where write_frame sends bytes.
  auto json_body = host.invoke("write_output_bake_raw_frame", nlohmann::json::array({1, 2}), "main",
                               {{"x-output-bake-directory", folder}});
  ASSERT_TRUE(json_body->wait());
  EXPECT_EQ(json_body->error(), "output bake frame must be sent as raw bytes");
  // One byte short of 1920 * 1080 * 4, so the size must match exactly.
  EXPECT_EQ(write_frame(folder, std::vector<uint8_t>(1920 * 1080 * 4 - 1))->error(),
            "output bake raw frame size mismatch: expected 8294400, got 8294399");
  // True means an encoder was still there to cancel: the refused bodies did not end it.
  EXPECT_EQ(ok(cancel(folder)), true);
  EXPECT_EQ(write_frame(folder, grey_frame(1920, 1080, 0))->error(), "output bake encoder is not running");
}

// The encoder's own 4:2:0 layout: a frame of Y, U and V planes, sized by
// the layout (odd sides round their chroma up), encoded as it came.
TEST_F(BakeTest, Yuv420pFramesAreTheLayoutsSizeAndBakeAsSent) {
  EXPECT_EQ(raw_frame_bytes(RawFrameFormat::Yuv420p, 1920, 1080), 3110400u);
  // The luma plane has 15 bytes; each chroma plane is 3 x 2, as 5 and 3 halve and round up. That
  // makes 27 bytes.
  EXPECT_EQ(raw_frame_bytes(RawFrameFormat::Yuv420p, 5, 3), 15u + 2 * 3 * 2);
  EXPECT_EQ(raw_frame_bytes(RawFrameFormat::Rgba, 5, 3), 60u);
  auto arguments = streaming_encoder_arguments(64, 36, 30, "/o.mp4", RawFrameFormat::Yuv420p);
  // Looks at the position as well as the value, because the output options carry a yuv420p of
  // their own. Only the one before the input describes the incoming frames.
  EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.begin() + 5),
            (std::vector<std::string>{"-f", "rawvideo", "-pix_fmt", "yuv420p"}));

  const std::string folder = prepare();
  auto start_as = [&](const char* format) {
    return call("start_output_bake_encoder", {{"directory", folder}, {"outputId", "output"}, {"width", 64},
                                              {"height", 36}, {"fps", 30.0}, {"pixelFormat", format}});
  };
  // The refusal leaves no entry, so the same folder can start with a valid format next.
  EXPECT_EQ(start_as("bgra")->error(), "unsupported output bake pixel format: bgra");
  EXPECT_TRUE(processes.encoders.lock()->empty());
  ok(start_as("yuv420p"));
  // grey_frame makes RGBA, 64 * 36 * 4 = 9216 bytes, where this layout takes 64 * 36 * 3 / 2 =
  // 3456. The encoder goes on to accept the two frames below.
  EXPECT_EQ(write_frame(folder, grey_frame(64, 36, 0))->error(),
            "output bake raw frame size mismatch: expected 3456, got 9216");
  const uint8_t levels[] = {40, 200};
  for (uint8_t level : levels) {
    // The Y plane comes first, 2304 bytes; the resize adds 1152 more for U and V together.
    std::vector<uint8_t> frame(64 * 36, level);
    frame.resize(64 * 36 * 3 / 2, 128);  // neutral chroma
    ASSERT_TRUE(write_frame(folder, std::move(frame))->ok());
  }
  ok(finish(folder));
  auto decoded = decoded_grey_levels(fs::path(folder) / "output.mp4", 64, 36);
  // Level 40 becomes 24 * 255 / 219, about 27.9, and 200 becomes about 214.2. A conversion on the
  // way in would shift these values.
  ASSERT_EQ(decoded.size(), 2u);
  // Read back as full-range grey: the video range's 16..235 spread out.
  for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(decoded[i], (levels[i] - 16) * 255.0 / 219, 1.0) << i;
}

// The cache lies under a home folder with a Korean name.
class KoreanHomeBakeTest : public BakeTest {
 protected:
  KoreanHomeBakeTest() : BakeTest("홍길동") {}
};

TEST_F(KoreanHomeBakeTest, PercentEncodedFolderReceivesFrames) {
  const std::string folder = prepare("프로젝트", "output");
  // Makes sure the path really holds the Korean name; with an ASCII path the refusal below would
  // not occur.
  ASSERT_NE(folder.find("홍길동"), std::string::npos);
  ok(start(folder));
  // The unencoded path fails at the header, and the running encoder still takes the encoded
  // requests that follow.
  EXPECT_EQ(write_frame(folder, grey_frame(64, 36, 0))->error(),
            "output bake directory header is invalid: failed to convert header to a str");
  for (uint8_t level : {40, 200}) EXPECT_TRUE(write_frame(percent_encode(folder), grey_frame(64, 36, level))->ok());
  // The answer is the plain path, so the encoded spelling reached the same encoder entry.
  EXPECT_EQ(ok(finish(folder)), folder + "/output.mp4");
  // Two frames, so the refused one left nothing in the video.
  EXPECT_EQ(decoded_grey_levels(fs::path(folder) / "output.mp4", 64, 36).size(), 2u);
}

}  // namespace
}  // namespace qiro::bake::testing
