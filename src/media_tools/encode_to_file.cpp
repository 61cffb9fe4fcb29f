/*
 * Runs ffmpeg into a claimed temporary file and moves the result to its final name once it proves
 * to hold video. encode_to_file goes through claim, run, check and rename in that order, and each
 * failure after the claim removes the temporary file before answering. holds_encoded_video opens
 * the result with libavformat, because the exit status alone does not show that a picture was
 * written.
 */
#include "media_tools/encode_to_file.h"

#include <memory>
#include <system_error>

#include "media_tools/run_media_tool.h"
#include "platform/system/os_error.h"
#include "platform/system/unique_file.h"
#include "platform/system/utf8.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace qiro {

namespace fs = std::filesystem;

namespace {

struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Enough to pass the audio or data packets a container may put first.
constexpr int kPacketsLookedAt = 256;

// Claims a fresh name beside `final_path` (created empty, so no other encode
// can take it). ffmpeg writes into the file it finds, so the finished file
// keeps the mode the claim gave it.
Result<fs::path> claim_temporary_file(const fs::path& final_path) {
  // For "a.mp4" the name is ".partial-a.mp4.{random}.tmp". Using the final file's own folder keeps
  // both names on one file system, which the later rename depends on.
  auto claimed = create_unique_file(final_path.parent_path(), [&](std::string_view random) {
    return std::string(kPartialEncodePrefix) + final_path.filename().string() + "." + std::string(random) + ".tmp";
  });
  if (!claimed) return make_error(claimed.error());
  return std::move(claimed->path);
}

// Used on paths that already have an error to report; a failed removal must not replace it.
void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

Result<std::string> encode_to_file(const EncodeRequest& request) {
  const std::string final_text = request.final_path.string();
  // Checked before the claim, so this failure leaves nothing to clean up. The path is also
  // answered as text at the end.
  if (!is_valid_utf8(final_text)) return make_error(std::string(request.not_unicode_error));

  auto temporary = claim_temporary_file(request.final_path);
  if (!temporary) return make_error(temporary.error());

  // The claimed file already exists, so the caller's arguments must include "-y", or ffmpeg will
  // not overwrite it.
  std::vector<std::string> args = request.args;
  args.insert(args.end(), {"-f", std::string(request.container), temporary->string()});
  auto encoded = run_media_tool("ffmpeg", request.program, args, std::nullopt, request.stopper);
  // Asked before the run's own result: a stopped ffmpeg may look like a failed one, and the caller
  // should get stopped_error rather than ffmpeg's text. A stop noticed after a successful run
  // discards the file too.
  if (request.stopper && request.stopper->stopped()) {
    remove_quietly(*temporary);
    return make_error(std::string(request.stopped_error));
  }
  if (!encoded) {
    remove_quietly(*temporary);
    return make_error(encoded.error());
  }
  if (!holds_encoded_video(*temporary)) {
    remove_quietly(*temporary);
    return make_error(std::string(kNoVideoEncodedText));
  }
  std::error_code error;
  // Within one file system the rename replaces an existing final file in a single step, so readers
  // see the old file or the complete new one.
  fs::rename(*temporary, request.final_path, error);
  if (error) {
    remove_quietly(*temporary);
    return make_error(os_error_text(error));
  }
  return final_text;
}

bool holds_encoded_video(const fs::path& file) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, InputCloser> context(raw);
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!packet) return false;
  // Stops at the first video packet, at the end of the file, on a read error or after 256 packets.
  for (int read = 0; read < kPacketsLookedAt && av_read_frame(context.get(), packet.get()) >= 0; ++read) {
    // The stream index must be read before the unref, which resets the packet. The unref is needed
    // in each round because av_read_frame hands over a new reference every time.
    const AVStream* stream = context->streams[packet->stream_index];
    const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    av_packet_unref(packet.get());
    if (video) return true;
  }
  return false;
}

}  // namespace qiro
