/*
 * Opens a file with libavformat and reads packets in file order until one belongs to a video
 * stream. Two deleters release the context and the packet on every return.
 */
#include "lib/media_tools/encoded_video.h"

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qiro {

namespace {

struct InputCloser {
  // The libavformat call wants the pointer's address; it nulls only this local copy.
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Enough to pass the audio or data packets a container may put first.
constexpr int kPacketsLookedAt = 256;

}  // namespace

bool holds_encoded_video(const std::filesystem::path& file) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, InputCloser> context(raw);
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!packet) return false;
  // Packets of all streams count towards the limit, so a first video packet after the 256th is not
  // seen.
  for (int read = 0; read < kPacketsLookedAt && av_read_frame(context.get(), packet.get()) >= 0; ++read) {
    const AVStream* stream = context->streams[packet->stream_index];
    const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Each packet read holds a reference that must be dropped before the next read.
    av_packet_unref(packet.get());
    if (video) return true;
  }
  return false;
}

}  // namespace qiro
