// The frame-file road with the real ffmpeg.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "bake_fixture.h"
#include "decoded_video.h"
#include "bake/frame_file_bake.h"
#include "tests/support/scoped_env.h"

namespace qiro::bake::testing {
namespace {

// Test-side encoder, three bytes to four symbols. A short last group is filled with zero bits and
// its unused symbols become "=": "A" is 0x41, the group is 0x410000, the first two indices are
// both 16, giving "QQ==". Empty input gives empty text.
std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0);
    for (size_t k = 0; k < 4; ++k) text.push_back(k <= count ? alphabet[(group >> (18 - 6 * k)) & 63] : '=');
  }
  return text;
}

// A 64 x 36 PNG of one grey level, made by ffmpeg.
std::string grey_png(const fs::path& scratch, int level) {
  // The level is part of the name, so pictures of different levels do not overwrite each other in
  // one scratch folder.
  const fs::path file = scratch / ("grey-" + std::to_string(level) + ".png");
  char colour[16];
  // Level 40 becomes "0x282828". Levels must lie within 0 to 255 to keep two digits per channel.
  std::snprintf(colour, sizeof colour, "0x%02x%02x%02x", level, level, level);
  // The colour source has no end of its own; "-frames:v 1" stops ffmpeg after one picture.
  auto run = process::run_capturing({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     std::string("color=c=") + colour + ":s=64x36", "-frames:v", "1", file.string()});
  EXPECT_TRUE(run && run->status.success());
  return read_file(file);
}

class FrameFileBakeTest : public BakeTest {
 protected:
  // Takes the finished data URL rather than the bytes, so that tests can also send malformed ones.
  std::shared_ptr<webview::CapturedAnswer> write_png(const std::string& folder, uint32_t index,
                                                     const std::string& url) {
    return call("write_output_bake_frame", {{"directory", folder}, {"frameIndex", index}, {"pngDataUrl", url}});
  }
  std::shared_ptr<webview::CapturedAnswer> encode(const std::string& folder, double fps = 30) {
    return call("encode_output_bake", {{"directory", folder}, {"fps", fps}});
  }
};

// Six digits are a minimum, not a limit: 1234567 keeps all seven. The padding matches the "%06d"
// pattern that ffmpeg reads the frames by.
TEST(FrameFileName, PadsTheIndexToSixDigits) {
  EXPECT_EQ(frame_file_name(0), "frame-000000.png");
  EXPECT_EQ(frame_file_name(7), "frame-000007.png");
  EXPECT_EQ(frame_file_name(1234567), "frame-1234567.png");
}

// The helper feeds the tests below, so it is checked first, with one, two and three bytes: two,
// one and no padding signs.
TEST(TestBase64, MatchesKnownTexts) {
  EXPECT_EQ(base64("A"), "QQ==");
  EXPECT_EQ(base64("AB"), "QUI=");
  EXPECT_EQ(base64("ABC"), "QUJD");
}

TEST_F(FrameFileBakeTest, ThreePngFramesEncodeToAThreeFrameVideo) {
  const std::string folder = prepare();
  const int levels[] = {40, 120, 200};
  for (uint32_t i = 0; i < 3; ++i) {
    auto written = write_png(folder, i, "data:image/png;base64," + base64(grey_png(temp.path(), levels[i])));
    EXPECT_EQ(ok(written), folder + "/frames/" + frame_file_name(i));
  }
  EXPECT_EQ(ok(encode(folder)), folder + "/output.mp4");
  auto decoded = decoded_grey_levels(fs::path(folder) / "output.mp4", 64, 36);
  ASSERT_EQ(decoded.size(), 3u);
  // The encode is lossy, so a level may drift by up to 3. The levels lie 80 apart, so swapped or
  // repeated frames still fail.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(decoded[i], levels[i], 3.0);
  // A successful encode clears the frames away and takes its entry out of the running encodes.
  EXPECT_FALSE(fs::exists(fs::path(folder) / "frames"));
  EXPECT_TRUE(processes.frame_encodes.lock()->empty());
}

TEST_F(FrameFileBakeTest, FramesAreStoredAsDecoded) {
  const std::string folder = prepare();
  // "QUJD" decodes to "ABC", which is no PNG: the bytes are stored without being inspected.
  EXPECT_TRUE(write_png(folder, 7, "data:image/png;base64,QUJD")->ok());
  EXPECT_EQ(read_file(fs::path(folder) / "frames" / "frame-000007.png"), "ABC");
  // Writing the same index again with less data must replace the file; overwriting without
  // truncating would still read "ABC".
  EXPECT_TRUE(write_png(folder, 7, "data:image/png;base64,QQ==")->ok());
  EXPECT_EQ(read_file(fs::path(folder) / "frames" / "frame-000007.png"), "A");

  EXPECT_EQ(write_png(folder, 0, "data:image/jpeg;base64,QUJD")->error(), "output bake frame must be a PNG data URL");
  EXPECT_EQ(write_png(folder, 0, "data:image/png;base64")->error(), "output bake frame must be a PNG data URL");
  // The symbol is "!", ASCII 33, and the offset counts within the base64 text, not the whole URL.
  EXPECT_EQ(write_png(folder, 0, "data:image/png;base64,QU!D")->error(),
            "failed to decode output bake frame: invalid symbol 33 at offset 2");
  EXPECT_EQ(write_png(temp.path().string(), 0, "data:image/png;base64,QQ==")->error(),
            "output bake path is outside the output bake cache");
}

TEST_F(FrameFileBakeTest, EncodeRefusesABadRateBeforeTheFolder) {
  // The folder does not exist either, so getting the fps text proves the rate is checked first.
  EXPECT_EQ(encode("/nowhere", 0)->error(), "output bake fps must be greater than zero");
  EXPECT_EQ(encode("/nowhere", -1)->error(), "output bake fps must be greater than zero");
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(FrameFileBakeTest, EncodeWithoutFramesFailsWithFfmpegsLogAndLeavesNoVideo) {
  const std::string folder = prepare();
  auto encoded = encode(folder);
  ASSERT_FALSE(encoded->ok());
  // rfind from position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(encoded->error().rfind("ffmpeg failed: ", 0), 0u);
  EXPECT_NE(encoded->error().find("frame-%06d.png"), std::string::npos) << encoded->error();
  EXPECT_FALSE(fs::exists(fs::path(folder) / "output.mp4"));
  EXPECT_TRUE(processes.frame_encodes.lock()->empty());
  // The failed encode has left the table, so there is nothing to cancel and the answer is false.
  EXPECT_EQ(ok(cancel(folder)), false);
}

TEST_F(FrameFileBakeTest, AFrameThatDoesNotFitLeavesNoCutFileBehind) {
  const std::string folder = prepare();
  // Larger than the 4096 bytes allowed below, so the write starts and then fails partway.
  const std::string png(6000, 'p');
  Result<std::string> written = make_error("not written");
  {
    // The limit ends with this block, which lets the same 6000 bytes be written in full at the end
    // of the test.
    test_support::ScopedFileSizeLimit full(4096);
    written = write_output_bake_frame(host, folder, 3, "data:image/png;base64," + base64(png));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_FALSE(fs::exists(fs::path(folder) / "frames" / "frame-000003.png"));
  EXPECT_EQ(ok(write_png(folder, 3, "data:image/png;base64," + base64(png))), folder + "/frames/frame-000003.png");
}

TEST_F(FrameFileBakeTest, AnEncodeLeavesTheMainThreadFreeAndACancelEndsItAtOnce) {
  const std::string folder = prepare();
  ASSERT_TRUE(write_png(folder, 0, "data:image/png;base64,QUJD")->ok());
  // An ffmpeg that outlasts every limit below, as a long encode does: an
  // invoke that held the caller would come back answered, and only the
  // cancel can end it within the wait.
  temp.script("slow-bin/ffmpeg", "exec sleep 600");
  // The script's folder comes first, so "ffmpeg" finds it; the rest of PATH stays because the
  // script itself needs sleep.
  test_support::ScopedEnv path("PATH", (temp.path() / "slow-bin").string() + ":" + getenv("PATH"));

  auto encoding = host.invoke("encode_output_bake", {{"directory", folder}, {"fps", 30}});
  EXPECT_FALSE(encoding->answered()) << "the encode held the caller";
  // An entry counts as running only once its pointer is set. The lock is released on each return,
  // so the encode can take it between polls.
  auto running = [&] {
    auto encodes = processes.frame_encodes.lock();
    auto found = encodes->find(folder);
    return found != encodes->end() && found->second != nullptr;
  };
  // Polls every 10 ms for at most about 30 seconds, since the encode starts on another thread.
  for (int i = 0; i < 3000 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(running());
  EXPECT_FALSE(encoding->answered());

  EXPECT_EQ(ok(cancel(folder)), true);
  ASSERT_TRUE(encoding->wait(std::chrono::seconds(60))) << "the cancel left ffmpeg running";
  // A cancelled encode is reported like any other ffmpeg failure, with no error text of its own.
  EXPECT_EQ(encoding->error().rfind("ffmpeg failed: ", 0), 0u) << encoding->error();
  EXPECT_FALSE(fs::exists(fs::path(folder) / "output.mp4"));
  EXPECT_TRUE(fs::exists(fs::path(folder) / "frames" / "frame-000000.png")) << "the frames stay for another try";
  EXPECT_TRUE(processes.frame_encodes.lock()->empty());
}

}  // namespace
}  // namespace qiro::bake::testing
