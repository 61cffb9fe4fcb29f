/*
 * Tests proxy videos from the ffmpeg argument list through the encode to the lookup and deletion
 * of finished files. The argument tests only compare strings; EachKindWritesItsFormat encodes real
 * fixtures, and most other encode tests put a shell script in ffmpeg's place to see how it is
 * called or to make it fail. Tests that write files do so in a TempFolder of their own. A proxy's
 * name is built from the source path, kind, requested height and the source's write time, and that
 * name is what lets a later call find an earlier result.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "media_tools/cache_file_names.h"
#include "media_tools/encode_to_file.h"
#include "media_tools/media_source.h"
#include "media_tools/video_proxy.h"
#include "media_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;

namespace fs = std::filesystem;
using media_test::media_fixtures;
using qiro::VideoProxyKind;

// Turns a braced list of literals into strings, so a whole argument list can be compared at once,
// order included.
std::vector<std::string> sequence(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

// A folder's entries, to see that no partial file is left behind.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

// An ffmpeg that logs its arguments and writes a video to its output.
fs::path recording_ffmpeg(const TempFolder& t) {
  // Each run appends one line to calls.log, with "$*" joining the arguments by spaces; call_count
  // relies on one line per run.
  return t.script("tools/ffmpeg", "echo \"$*\" >> '" + (t.path() / "calls.log").string() + "'; " +
                                       media_test::write_video_to_output());
}

// Counts runs of the recording_ffmpeg script. If it never ran there is no log, the stream fails to
// open and the answer is 0.
int call_count(const TempFolder& t) {
  std::ifstream log(t.path() / "calls.log");
  int lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

// A standard-definition source that declares nothing.
const qiro::ColourDescription kSd{false, qiro::YuvMatrix::Bt601, false, "smpte170m", "smpte170m"};
// min(240,ih) keeps a smaller source at its own height, and -2 has ffmpeg pick an even width that
// keeps the aspect ratio. The comma is escaped because a bare one separates filters in ffmpeg's
// syntax.
constexpr const char* kSdFilter240 =
    "scale=-2:min(240\\,ih):in_color_matrix=bt601:in_range=tv:out_color_matrix=bt601:out_range=tv";

TEST(VideoProxyArgs, OpaqueKinds) {
  EXPECT_EQ(qiro::video_proxy_args("/s.mov", 240, VideoProxyKind::Standard, kSd),
            sequence({"-y", "-nostdin", "-i", "/s.mov", "-an", "-vf", kSdFilter240, "-c:v", "libx264", "-preset",
                      "ultrafast", "-crf", "36", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0", "-pix_fmt",
                      "yuv420p", "-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc",
                      "smpte170m", "-color_range", "tv", "-movflags", "+faststart"}));
  // Index 12 is the value after -crf: 36 at height 240 but 34 at 241, so 240 still belongs to the
  // lower quality step.
  EXPECT_EQ(qiro::video_proxy_args("/s.mov", 241, VideoProxyKind::Standard, kSd)[12], "34");
  // The relative path gains a file: prefix, which stops ffmpeg from reading the start of a name as
  // a protocol or an option; the absolute path above is passed as it is. Key frames come every 6
  // frames here instead of every 30.
  EXPECT_EQ(qiro::video_proxy_args("rel.webm", 240, VideoProxyKind::EditorStandard, kSd),
            sequence({"-y", "-nostdin", "-i", "file:rel.webm", "-an", "-vf", kSdFilter240, "-c:v", "libvpx-vp9",
                      "-preset", "ultrafast", "-crf", "38", "-g", "6", "-keyint_min", "6", "-sc_threshold", "0",
                      "-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                      "-color_trc", "smpte170m", "-color_range", "tv", "-deadline", "realtime", "-cpu-used", "4"}));
}

TEST(VideoProxyArgs, FullRangeAndRgbSourcesBecomeLimitedRangeInTheirMatrix) {
  qiro::ColourDescription full = kSd;
  full.full_range = true;
  const auto from_full = qiro::video_proxy_args("/s.mov", 240, VideoProxyKind::Standard, full);
  EXPECT_EQ(from_full[6], "scale=-2:min(240\\,ih):in_color_matrix=bt601:in_range=pc:out_color_matrix=bt601:out_range=tv");
  // Index 28 is the value after -color_range. The source is full range (in_range=pc), but the
  // scale filter converts it, so the tag must say tv to agree with out_range=tv.
  EXPECT_EQ(from_full[28], "tv");
  qiro::ColourDescription rgb;
  rgb.rgb = true;
  rgb.full_range = true;
  const auto from_rgb = qiro::video_proxy_args("/s.mov", 240, VideoProxyKind::Standard, rgb);
  // An RGB source has no YUV matrix or range to convert from, so both in_ options are left out.
  // The output matrix is the one a default ColourDescription holds, and index 22, the value after
  // -colorspace, names the same one.
  EXPECT_EQ(from_rgb[6], "scale=-2:min(240\\,ih):out_color_matrix=bt709:out_range=tv");
  EXPECT_EQ(from_rgb[22], "bt709");
}

TEST(VideoProxyArgs, AlphaKindsAreIdenticalAndDecodeWebmWithLibvpx) {
  // The upper-case extension checks that WebM is recognised whatever the case of its letters.
  const auto alpha = qiro::video_proxy_args("/m/Clip.WEBM", 360, VideoProxyKind::Alpha, kSd);
  EXPECT_EQ(alpha, qiro::video_proxy_args("/m/Clip.WEBM", 360, VideoProxyKind::EditorAlpha, kSd));
  // Options before -i apply to the input, so the first -c:v picks the decoder and the second the
  // encoder. ffmpeg's built-in VP9 decoder drops the alpha plane, hence libvpx-vp9 for reading
  // too.
  EXPECT_EQ(alpha, sequence({"-y", "-nostdin", "-c:v", "libvpx-vp9", "-i", "/m/Clip.WEBM", "-an", "-vf",
                             "scale=-2:min(360\\,ih):in_color_matrix=bt601:in_range=tv:out_color_matrix=bt601:out_range=tv",
                             "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-auto-alt-ref", "0", "-deadline",
                             "realtime", "-cpu-used", "4", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                             "-color_trc", "smpte170m", "-color_range", "tv"}));
  EXPECT_EQ(qiro::video_proxy_args("/m/Clip.mov", 360, VideoProxyKind::Alpha, kSd)[2], "-i");
  // Equal arguments still need different names, or a lookup for one kind would answer with the
  // other's file.
  EXPECT_NE(qiro::proxy_file_name("/m/Clip.mov", VideoProxyKind::Alpha, 360, 1),
            qiro::proxy_file_name("/m/Clip.mov", VideoProxyKind::EditorAlpha, 360, 1));
}

TEST(VideoProxyEncode, EachKindWritesItsFormat) {
  const auto& m = media_fixtures();
  struct Case {
    VideoProxyKind kind;
    fs::path source;
    const char* codec;
    const char* suffix;
    int height;                   // 60, or the source's own when smaller
    std::vector<int> key_frames;  // empty: the encoder decides
  } cases[] = {
      {VideoProxyKind::Standard, m.h264, "h264", "-standard-60p.mp4", 60, {0, 30}},
      {VideoProxyKind::EditorStandard, m.h264, "vp9", "-editor-standard-60p.webm", 60, {0, 6, 12, 18, 24, 30}},
      {VideoProxyKind::Alpha, m.vp9_alpha, "vp9", "-alpha-60p.webm", 48, {}},
      {VideoProxyKind::EditorAlpha, m.prores4444, "vp9", "-editor-alpha-60p.webm", 48, {}},
  };
  TempFolder t;
  // Neither of these two folders exists yet, so the first encode has to create both levels.
  const fs::path dir = t.path() / "cache" / "video-proxies";
  for (const auto& c : cases) {
    auto made = qiro::transcode_video_proxy("ffmpeg", dir, c.source.string(), 60, c.kind);
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(fs::path(*made).parent_path(), dir);
    // The name carries the requested height, not the resulting one: the alpha sources give 48
    // lines but are still named 60p.
    EXPECT_TRUE(made->ends_with(c.suffix)) << *made;
    const auto stream = media_test::first_video_stream(*made);
    EXPECT_EQ(stream["codec_name"], c.codec) << *made;
    EXPECT_EQ(stream["height"], c.height) << *made;
    // The positions follow the -g value of each kind: 30 gives frames 0 and 30, while 6 gives 0,
    // 6, 12 and so on up to 30.
    if (!c.key_frames.empty()) {
      EXPECT_EQ(media_test::key_frame_indices(*made), c.key_frames) << *made;
    }
    const bool alpha = c.kind == VideoProxyKind::Alpha || c.kind == VideoProxyKind::EditorAlpha;
    // WebM keeps VP9 alpha apart from the colour stream, so the stream's pix_fmt would not reveal
    // it. The helper is asked both ways: alpha kinds must keep it and the opaque editor kind must
    // not have it.
    if (alpha) {
      EXPECT_TRUE(media_test::vp9_keeps_alpha(*made)) << *made;
    } else if (c.kind == VideoProxyKind::EditorStandard) {
      EXPECT_FALSE(media_test::vp9_keeps_alpha(*made));
    } else {
      EXPECT_EQ(stream["pix_fmt"], "yuv420p");
    }
  }
  // Counted before the encode below, which adds a fifth file.
  EXPECT_EQ(entries_of(dir).size(), 4u);  // the finished files only
  // Heights are capped by the source's own.
  auto tall = qiro::transcode_video_proxy("ffmpeg", dir, m.h264.string(), 720, VideoProxyKind::Standard);
  ASSERT_TRUE(tall.ok()) << tall.error();
  // The fixture is 120 lines high, so min(720, 120) leaves it at 120.
  EXPECT_EQ(media_test::first_video_stream(*tall)["height"], 120);
}

TEST(VideoProxyEncode, AnExistingProxyIsAnsweredWithoutRunningFfmpeg) {
  TempFolder t;
  const auto ffmpeg = recording_ffmpeg(t);
  const auto source = (t.path() / "clip.mp4").string();
  // Plain text will do as a source because a script stands in for ffmpeg. The file has to exist,
  // and its write time must stay the same between the two calls, since the proxy's name depends on
  // it.
  std::ofstream(source) << "source";
  auto first = qiro::transcode_video_proxy(ffmpeg, t.path() / "proxies", source, 240, VideoProxyKind::Standard);
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = qiro::transcode_video_proxy(ffmpeg, t.path() / "proxies", source, 240, VideoProxyKind::Standard);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*first, *second);
  // Equal paths alone would also result from encoding twice; only the log shows that the second
  // call started nothing.
  EXPECT_EQ(call_count(t), 1);
}

TEST(VideoProxyEncode, FailedOrKilledEncodesLeaveNoFile) {
  TempFolder t;
  const auto source = (t.path() / "clip.mp4").string();
  std::ofstream(source) << "source";
  const fs::path dir = t.path() / "proxies";
  // In both scripts the empty loop leaves the last argument, the output path, in $last. Each
  // writes a partial file there before it fails, so there is something to clean up. An exit status
  // of 1 is reported with the text from stderr, newline included, and a signal by its number.
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"for last; do :; done; printf partial > \"$last\"; echo 'Conversion failed!' >&2; exit 1",
       "ffmpeg failed: Conversion failed!\n"},
      {"for last; do :; done; printf partial > \"$last\"; kill -9 $$", "ffmpeg failed: ffmpeg was killed by signal 9"},
  };
  for (const auto& c : cases) {
    auto made = qiro::transcode_video_proxy(t.script("ffmpeg", c.script), dir, source, 240, VideoProxyKind::Alpha);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), c.error);
    // The folder must exist even after a failure, or directory_iterator would throw. gtest
    // evaluates the message only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(entries_of(dir).empty()) << entries_of(dir).front();
  }
  // A program that cannot be started gives a different text from one that ran and failed.
  auto absent = qiro::transcode_video_proxy(t.path() / "no-ffmpeg", dir, source, 240, VideoProxyKind::Standard);
  EXPECT_EQ(absent.error(), "failed to run ffmpeg: No such file or directory (os error 2)");
  EXPECT_TRUE(entries_of(dir).empty());
}

TEST(VideoProxyEncode, EncodesIntoAPartialFileThatIsRenamedWhenDone) {
  TempFolder t;
  const auto source = (t.path() / "clip.mp4").string();
  std::ofstream(source) << "source";
  // Reports where it was told to write, with which container.
  const auto ffmpeg = t.script("ffmpeg", "echo \"$*\" > '" + (t.path() / "args").string() + "'; " +
                                             media_test::write_video_to_output());
  auto made = qiro::transcode_video_proxy(ffmpeg, t.path() / "p", source, 240, VideoProxyKind::EditorStandard);
  ASSERT_TRUE(made.ok()) << made.error();
  std::string args;
  std::getline(std::ifstream(t.path() / "args"), args);
  // The output path is the last argument, so it starts after the last space; this relies on a
  // temporary path without spaces.
  const std::string written_to = args.substr(args.rfind(' ') + 1);
  EXPECT_NE(written_to, *made);
  // Sharing the folder keeps the rename within one file system, where it is atomic: a reader sees
  // either no proxy or a whole one.
  EXPECT_EQ(fs::path(written_to).parent_path(), t.path() / "p");
  EXPECT_TRUE(fs::path(written_to).filename().string().starts_with(qiro::kPartialEncodePrefix));
  // The container is named with -f, so ffmpeg does not have to infer it from the partial file's
  // name.
  EXPECT_NE(args.find(" -f webm " + written_to), std::string::npos) << args;
  EXPECT_FALSE(fs::exists(written_to));
  EXPECT_EQ(entries_of(t.path() / "p"), std::vector<std::string>{fs::path(*made).filename().string()});
}

TEST(VideoProxyEncode, TheFinishedFileHasTheModeOfAnyNewFile) {
  TempFolder t;
  const auto source = (t.path() / "clip.mp4").string();
  std::ofstream(source) << "source";
  // The umask belongs to the whole process, so it is put back straight after the encode, before an
  // ASSERT could leave the test early.
  const mode_t previous = ::umask(027);
  auto made = qiro::transcode_video_proxy(recording_ffmpeg(t), t.path() / "p", source, 240, VideoProxyKind::Standard);
  ::umask(previous);
  ASSERT_TRUE(made.ok()) << made.error();
  // 0666 without the bits of 027 is 0640. A file made by mkstemp starts as 0600 and would fail
  // here if it were renamed unchanged.
  EXPECT_EQ(fs::status(*made).permissions() & fs::perms::all, fs::perms(0640));
}

TEST(VideoProxyEncode, MissingSource) {
  TempFolder t;
  auto made = qiro::transcode_video_proxy("ffmpeg", t.path(), (t.path() / "none.mp4").string(), 240,
                                          VideoProxyKind::Standard);
  EXPECT_EQ(made.error(), "source video does not exist");
}

TEST(ExistingProxies, AnswersTheHeightsThatExistInRequestOrder) {
  TempFolder t;
  const auto source = (t.path() / "clip.mov").string();
  std::ofstream(source) << "source";
  const fs::path dir = t.path() / "proxies";
  auto none = qiro::find_existing_proxies(dir, source, {720, 360}, VideoProxyKind::Alpha);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());  // no folder yet

  fs::create_directories(dir);
  // The write time is part of the name, so it is read after the source was written; p360 is then
  // the very name the lookup will try.
  const auto ticks = qiro::file_write_time_ticks(source);
  const fs::path p360 = dir / qiro::proxy_file_name(source, VideoProxyKind::Alpha, 360, ticks);
  std::ofstream(p360) << "proxy";
  fs::create_directory(dir / qiro::proxy_file_name(source, VideoProxyKind::Alpha, 240, ticks));  // not a file
  // 720 has no file and 240 is only a directory, while 360 is asked for twice and answered twice,
  // which makes two entries.
  auto found = qiro::find_existing_proxies(dir, source, {720, 360, 240, 360}, VideoProxyKind::Alpha);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ(qiro::to_ordered_json((*found)[0]).dump(), R"({"maxHeight":360,"path":")" + p360.string() + "\"}");
  EXPECT_EQ((*found)[1].max_height, 360u);
  EXPECT_TRUE(qiro::find_existing_proxies(dir, source, {360}, VideoProxyKind::EditorAlpha)->empty());

  // A rewritten source gets new names.
  const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  // UTIME_OMIT leaves the access time alone and only the modification time moves. That changes the
  // expected name, so p360, still on disk, no longer matches.
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  EXPECT_TRUE(qiro::find_existing_proxies(dir, source, {360}, VideoProxyKind::Alpha)->empty());

  EXPECT_EQ(qiro::find_existing_proxies(dir, (t.path() / "none").string(), {360}, VideoProxyKind::Alpha).error(),
            "source video does not exist");
  // An error given in place of the folder comes back with its text unchanged.
  EXPECT_EQ(qiro::find_existing_proxies(qiro::make_error("no data folder"), source, {360}, VideoProxyKind::Alpha)
                .error(),
            "no data folder");
}

TEST(DeleteProxy, OnlyFilesInsideTheCache) {
  TempFolder t;
  const fs::path dir = t.path() / "video-proxies";
  const fs::path outside = t.path() / "outside.mp4";
  std::ofstream(outside) << "keep";
  // Before the first proxy made the folder: nothing to delete is no error, a
  // file elsewhere is still refused.
  EXPECT_TRUE(qiro::delete_proxy_file(dir, (dir / "a.mp4").string()).ok());
  // An existing file cannot be judged inside or outside until the cache folder itself can be
  // resolved, so the error is about the folder.
  EXPECT_EQ(qiro::delete_proxy_file(dir, outside.string()).error(),
            "failed to resolve proxy cache dir: No such file or directory (os error 2)");
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.mp4") << "proxy";
  // By their text, link.mp4 and up/outside.mp4 both lie in the cache; only resolving the links
  // shows that they lead out of it.
  fs::create_symlink(outside, dir / "link.mp4");
  fs::create_directory_symlink(t.path(), dir / "up");

  struct Case {
    fs::path path;
    const char* error;  // nullptr: answers null
  } cases[] = {
      {outside, "proxy path is outside the proxy cache"},
      {dir / "link.mp4", "proxy path is outside the proxy cache"},
      {dir / "up" / "outside.mp4", "proxy path is outside the proxy cache"},
      {dir / ".." / "outside.mp4", "proxy path is outside the proxy cache"},
      {t.path() / "video-proxies-2" / "x.mp4", nullptr},  // missing: nothing to delete
      {dir, "proxy path must be a file"},
      {dir / "sub", "proxy path must be a file"},
      {dir / "missing.mp4", nullptr},
      {dir / "sub" / ".." / "a.mp4", nullptr},
  };
  // The rows share one folder and run in order. The last one, sub/../a.mp4, resolves to a file
  // inside the cache and really deletes it, so a row that needs a.mp4 must come earlier.
  for (const auto& c : cases) {
    auto deleted = qiro::delete_proxy_file(dir, c.path.string());
    if (c.error) {
      EXPECT_EQ(deleted.error(), c.error) << c.path;
    } else {
      EXPECT_TRUE(deleted.ok()) << c.path << ": " << deleted.error();
    }
  }
  // The first four rows reach this file directly, by a file link, by a linked folder and by "..",
  // and none may remove it.
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(dir / "a.mp4"));
}

}  // namespace
