/*
 * Decides how the colours of a picture are to be read and puts that decision into the words ffmpeg
 * and libswscale expect. probe_colour_description opens a file and hands its stream's values to
 * colour_description_of, which fills each gap from the pixel format or the picture size. The
 * resulting ColourDescription then feeds the functions that build scale options, output tags and
 * the libswscale constant. Those switch over the same enum, so a new YuvMatrix value needs a case
 * in each, or it is silently treated as BT.709.
 */
#include "media_tools/colour_description.h"

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qiro {
namespace {

// avformat_close_input wants the address of the pointer and sets it to null; here that is the
// deleter's own copy, which is enough because unique_ptr drops its pointer too.
struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Writes `matrix` only when it answers true, so the caller must set a value itself on false.
// Variants that share a table are merged: both BT.2020 forms give Bt2020.
bool declared_matrix(int colorspace, YuvMatrix& matrix) {
  switch (colorspace) {
    case AVCOL_SPC_BT709: matrix = YuvMatrix::Bt709; return true;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: matrix = YuvMatrix::Bt601; return true;
    case AVCOL_SPC_FCC: matrix = YuvMatrix::Fcc; return true;
    case AVCOL_SPC_SMPTE240M: matrix = YuvMatrix::Smpte240m; return true;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: matrix = YuvMatrix::Bt2020; return true;
    default: return false;  // undeclared, or a matrix the scaler has no table for
  }
}

// These formats carry full range in the format itself, which matters when the stream leaves its
// range undeclared.
bool jpeg_format(int pixel_format) {
  switch (pixel_format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
  }
}

// Palette pictures count as RGB because their palette entries are RGB colours. An unknown format
// has no descriptor and answers false.
bool rgb_format(int pixel_format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixel_format));
  return desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// A reserved value names nothing ffmpeg could write back.
std::string declared_or(const char* name, int value, int unspecified, const std::string& fallback) {
  // The name is null for a value libavutil does not know. The unspecified value is compared by
  // number because it has a printable name of its own, which must not end up in a tag.
  return name && value != unspecified && value != 0 && std::string_view(name) != "reserved" ? std::string(name)
                                                                                           : fallback;
}

}  // namespace

ColourDescription compositor_colour() { return {}; }

YuvLevels compositor_yuv_of_rgb(double r, double g, double b) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  const double luma = kr * r + kg * g + kb * b;
  return {16.0 + luma * 219.0 / 255.0, 128.0 + (b - luma) / (2.0 * (1.0 - kb)) * 224.0 / 255.0,
          128.0 + (r - luma) / (2.0 * (1.0 - kr)) * 224.0 / 255.0};
}

// Either side is enough: 1024 x 576 is standard definition, 1280 x 720 is high, and so is an
// upright 576 x 1024.
bool high_definition_size(int width, int height) { return width > 1024 || height > 576; }

ColourDescription colour_description_of(int colorspace, int color_range, int pixel_format, int width, int height,
                                        int primaries, int transfer) {
  ColourDescription colour;
  const bool hd = high_definition_size(width, height);
  colour.rgb = rgb_format(pixel_format);
  // RGB pictures are taken as the desktop's (sRGB primaries, as BT.709's).
  const std::string rule = colour.rgb || hd ? "bt709" : "smpte170m";
  colour.primaries = declared_or(av_color_primaries_name(static_cast<AVColorPrimaries>(primaries)), primaries,
                                 AVCOL_PRI_UNSPECIFIED, rule);
  colour.transfer = declared_or(av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(transfer)),
                                transfer, AVCOL_TRC_UNSPECIFIED, rule);
  // Returns before the matrix and range rules, so a declared range is ignored for RGB and `matrix`
  // keeps its BT.709 default.
  if (colour.rgb) {
    colour.full_range = true;
    return colour;
  }
  // The size decides only when no usable matrix is declared: an undeclared 720 x 576 picture gets
  // Bt601, an undeclared 1920 x 1080 one Bt709.
  if (!declared_matrix(colorspace, colour.matrix)) colour.matrix = hd ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
  if (color_range == AVCOL_RANGE_JPEG) {
    colour.full_range = true;
  } else if (color_range == AVCOL_RANGE_MPEG) {
    colour.full_range = false;
  } else {
    // A declared range has priority, so a JPEG format marked as limited is read as limited.
    colour.full_range = jpeg_format(pixel_format);
  }
  return colour;
}

ColourDescription probe_colour_description(const std::string& input_path, int fallback_width, int fallback_height) {
  // Computed first because every failure below answers it. With the default 1920 x 1080 it is
  // BT.709, limited range.
  const ColourDescription fallback = colour_description_of(AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
                                                           AV_PIX_FMT_YUV420P, fallback_width, fallback_height,
                                                           AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED);
  AVFormatContext* raw = nullptr;
  AVDictionary* options = nullptr;
  // Limits libavformat to local files, so a playlist-like input cannot make the probe open network
  // addresses.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&raw, input_path.c_str(), nullptr, &options);
  // avformat_open_input leaves the options it did not use in the dictionary, which stays ours to
  // free, whether or not the open succeeded.
  av_dict_free(&options);
  if (opened < 0) return fallback;
  // Ownership starts only here: a failed open has already freed the context and left `raw` null.
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  // Some containers do not state the format or colours in their header; this reads and may decode
  // some packets to fill in codecpar.
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return fallback;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return fallback;
  const AVCodecParameters* p = input->streams[stream]->codecpar;
  return colour_description_of(p->color_space, p->color_range, p->format, p->width, p->height, p->color_primaries,
                               p->color_trc);
}

std::string_view scale_matrix_name(YuvMatrix matrix) {
  switch (matrix) {
    case YuvMatrix::Bt601: return "bt601";
    case YuvMatrix::Fcc: return "fcc";
    case YuvMatrix::Smpte240m: return "smpte240m";
    case YuvMatrix::Bt2020: return "bt2020";
    case YuvMatrix::Bt709: break;
  }
  return "bt709";
}

// Differs from scale_matrix_name in two places, since the tag option and the scale filter name the
// same matrix differently: Bt601 is "smpte170m" here and "bt601" there, Bt2020 is "bt2020nc" here
// and "bt2020" there.
std::string_view colorspace_tag_name(YuvMatrix matrix) {
  switch (matrix) {
    case YuvMatrix::Bt601: return "smpte170m";
    case YuvMatrix::Fcc: return "fcc";
    case YuvMatrix::Smpte240m: return "smpte240m";
    case YuvMatrix::Bt2020: return "bt2020nc";
    case YuvMatrix::Bt709: break;
  }
  return "bt709";
}

std::string_view range_name(bool full_range) { return full_range ? "pc" : "tv"; }

// A BT.601 limited source gives "in_color_matrix=bt601:in_range=tv". There is no leading colon, so
// the caller adds one when joining, and must leave it out for the empty RGB result.
std::string scale_reading(const ColourDescription& source) {
  if (source.rgb) return "";
  return "in_color_matrix=" + std::string(scale_matrix_name(source.matrix)) + ":in_range=" +
         std::string(range_name(source.full_range));
}

std::string scale_writing(const ColourDescription& target) {
  return "out_color_matrix=" + std::string(scale_matrix_name(target.matrix)) + ":out_range=" +
         std::string(range_name(target.full_range));
}

// Each option is followed by its value as a separate argument, ready to be appended to an ffmpeg
// argument list.
std::vector<std::string> colour_tag_arguments(const ColourDescription& colour) {
  return {"-colorspace",      std::string(colorspace_tag_name(colour.matrix)),
          "-color_primaries", colour.primaries,
          "-color_trc",       colour.transfer,
          "-color_range",     std::string(range_name(colour.full_range))};
}

int swscale_colorspace(YuvMatrix matrix) {
  switch (matrix) {
    case YuvMatrix::Bt601: return SWS_CS_ITU601;
    case YuvMatrix::Fcc: return SWS_CS_FCC;
    case YuvMatrix::Smpte240m: return SWS_CS_SMPTE240M;
    case YuvMatrix::Bt2020: return SWS_CS_BT2020;
    case YuvMatrix::Bt709: break;
  }
  return SWS_CS_ITU709;
}

}  // namespace qiro
