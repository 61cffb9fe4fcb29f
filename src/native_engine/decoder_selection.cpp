/*
 * Picks how a clip is decoded and builds that decoder. open_decoder wraps the source check and
 * choose_decoder_backend in a callable for an OpeningDecoder. The choice sends forced and VP9
 * alpha clips straight to the child process and probes the others in process. A failed probe or a
 * failed libav start falls through to the child process, so only the source check yields an error.
 */
#include "native_engine/decoder_selection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media_tools/colour_description.h"
#include "media_tools/media_source.h"
#include "native_engine/cli_decoder/cli_decoder.h"
#include "native_engine/libav_decoder/libav_decoder.h"
#include "native_engine/libav_decoder/libav_handles.h"
#include "native_engine/libav_decoder/libav_hardware.h"
#include "native_engine/libav_decoder/libav_log.h"
#include "native_engine/opening_decoder.h"
#include "platform/system/unique_fd.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace qiro {
namespace {

// Only `value` is folded, so `expected` must be given in lower case: "CLI" matches "cli", but
// nothing with letters would match an expected "CLI".
bool equals_ascii_folded(const char* value, const char* expected) {
  if (std::strlen(value) != std::strlen(expected)) return false;
  for (size_t i = 0; expected[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(expected[i])) return false;
  }
  return true;
}

// Opens the file once to learn whether this machine could decode it in
// hardware. Any failure only means "use the child process".
Result<bool> probe_in_process_decoding(const std::string& path) {
  // The initialiser of a function's static runs once, even when several threads probe at the same
  // time.
  static const bool registered = [] {
    avdevice_register_all();
    return true;
  }();
  (void)registered;
  libav::install_repeat_counting_log();
  AVFormatContext* raw = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
  // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
  // whether the open succeeded or not. A failed open frees the context itself, which is why the
  // early return has nothing to close.
  av_dict_free(&options);
  if (opened < 0) return make_error("failed to inspect video hardware support: " + libav::error_text(opened));
  libav::FormatContextPtr input(raw);
  if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0) {
    return make_error("failed to inspect video hardware support: " + libav::error_text(rc));
  }
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return make_error("video stream not found while probing hardware decode");
  const AVCodecID codec_id = input->streams[stream]->codecpar->codec_id;
  const AVCodec* codec = avcodec_find_decoder(codec_id);
  if (!codec) return make_error(std::string("decoder not found while probing hardware decode: ") + avcodec_get_name(codec_id));
  return libav::hardware_decode_available(codec);
}

CliReaderConfig cli_config_for(const NativeClip& clip, const std::filesystem::path& ffmpeg, bool vp9_alpha) {
  CliReaderConfig config;
  config.ffmpeg = ffmpeg;
  config.path = ffmpeg_input_path(clip.path);
  config.width = clip.width;
  config.height = clip.height;
  config.fps = clip.fps;
  config.alpha_mode = clip.alphaMode;
  std::string extension = std::filesystem::path(clip.path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  // FFmpeg's own VP9 decoder does not give the alpha plane, while libvpx does. The extension is
  // folded first, so "clip.WEBM" counts too.
  config.force_libvpx_vp9 = vp9_alpha && extension == ".webm";
  config.colour = probe_colour_description(config.path, static_cast<int>(clip.width), static_cast<int>(clip.height));
  return config;
}

}  // namespace

bool child_process_decoder_forced() {
  const char* value = std::getenv("QIRO_NATIVE_DECODER");
  return value && equals_ascii_folded(value, "cli");
}

bool hardware_decode_allowed_by_environment() {
  const char* value = std::getenv("QIRO_NATIVE_HW_DECODE");
  return !value || !(std::strcmp(value, "0") == 0 || equals_ascii_folded(value, "false"));
}

bool has_matroska_vp9(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  char bytes[4096] = {};
  const ssize_t got = ::read(fd.get(), bytes, sizeof bytes);  // one read: a short read looks at fewer bytes
  if (got <= 0) return false;
  // The length is passed because the header is binary: a view made from the bare pointer would end
  // at the first zero byte.
  return std::string_view(bytes, static_cast<size_t>(got)).find("V_VP9") != std::string_view::npos;
}

std::unique_ptr<DecoderBackend> choose_decoder_backend(const NativeClip& clip, const std::filesystem::path& ffmpeg) {
  const bool has_alpha = native_alpha_mode_has_alpha(clip.alphaMode);
  // The file is read only for clips with alpha; for the others the answer could not change the
  // choice.
  const bool vp9_alpha = has_alpha && has_matroska_vp9(clip.path);
  if (child_process_decoder_forced() || vp9_alpha) return std::make_unique<CliDecoder>(cli_config_for(clip, ffmpeg, vp9_alpha));

  auto hardware_possible = probe_in_process_decoding(ffmpeg_input_path(clip.path));
  // This tests whether the probe worked, not what it found. A probe that answers false still leads
  // to LibavDecoder, only with hardware_allowed off.
  if (hardware_possible) {
    LibavDecoderConfig config;
    config.path = ffmpeg_input_path(clip.path);
    config.width = clip.width;
    config.height = clip.height;
    config.fps = clip.fps;
    config.alpha_mode = clip.alphaMode;
    // A clip with alpha never gets hardware decoding here, whatever the environment and the probe
    // say.
    config.hardware_allowed = !has_alpha && hardware_decode_allowed_by_environment() && *hardware_possible;
    // The error of a failed start is dropped, and control goes on to the child process below.
    if (auto decoder = LibavDecoder::start(std::move(config))) return std::move(*decoder);
  }
  // vp9_alpha is false whenever this line is reached, so libvpx is not forced here.
  return std::make_unique<CliDecoder>(cli_config_for(clip, ffmpeg, vp9_alpha));
}

Result<void> check_decoder_source(const std::string& path) {
  // Runs before the look at the file, so a refused path reports its own reason instead of "not
  // found".
  if (auto checked = check_media_source(path); !checked) return checked;
  if (!file_info_readable(path)) return make_error("source file not found: " + path);
  return {};
}

std::unique_ptr<DecoderBackend> open_decoder(const NativeClip& clip, const std::filesystem::path& ffmpeg) {
  // Worked out from the clip alone, so the size is known before the source has been opened. The
  // callable holds copies of the clip and the ffmpeg path because it runs on another thread.
  const uint64_t frame_bytes = frame_byte_size_of(clip.width, clip.height, native_alpha_mode_has_alpha(clip.alphaMode));
  return std::make_unique<OpeningDecoder>(
      [clip, ffmpeg]() -> Result<std::unique_ptr<DecoderBackend>> {
        if (auto checked = check_decoder_source(clip.path); !checked) return make_error(checked.error());
        return choose_decoder_backend(clip, ffmpeg);
      },
      frame_bytes);
}

}  // namespace qiro
