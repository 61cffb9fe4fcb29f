/*
 * Ties raw FFmpeg pointers to unique_ptr handles, so that an early return on an error path still
 * releases them, and turns error codes into text for the messages.
 */
#pragma once
// Owning handles for the FFmpeg objects the decoder uses; each one is freed
// by its own FFmpeg release call.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace qiro::libav {

// Closes the input file as well as freeing the context. The release calls that take a pointer's
// address set it to null; here that is only the deleter's own copy.
struct FormatContextCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
// Gives up one reference only: the buffer lives on while another holder, such as a codec context,
// keeps its own.
struct BufferUnref {
  void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

// FFmpeg's text for an error code.
inline std::string error_text(int code) {
  // Starts zeroed, so the string is terminated whatever av_strerror does with an unknown code.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace qiro::libav
