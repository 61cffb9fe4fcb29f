#pragma once
// The one colour rule of the program: how a picture's Y'CbCr bytes turn into
// RGB. A picture that declares its matrix and range is read so; one that
// does not is read by its size (BT.601 up to PAL's 1024 x 576, BT.709 above),
// and a missing range means limited, except for the JPEG formats. The
// compositor reads BT.709 limited range, so what is handed to it, and what
// the program encodes, is converted to that and declared as such.
#include <string>
#include <string_view>
#include <vector>

namespace qiro {

enum class YuvMatrix { Bt601, Bt709, Fcc, Smpte240m, Bt2020 };

struct ColourDescription {
  bool rgb = false;  // RGB pictures have no matrix and are full range
  YuvMatrix matrix = YuvMatrix::Bt709;
  bool full_range = false;
  std::string primaries = "bt709";  // ffmpeg's names, for the tags of what is made from it
  std::string transfer = "bt709";

  bool operator==(const ColourDescription&) const = default;
};

// What the compositor reads and the bakes write.
ColourDescription compositor_colour();

struct YuvLevels {
  double y, u, v;
};

// An RGB colour (0..255) as the compositor's BT.709 limited-range levels,
// unrounded and unclamped: what the program's own pictures (particles) use.
YuvLevels compositor_yuv_of_rgb(double r, double g, double b);

// Whether a picture of this size counts as high definition when it
// declares no matrix.
bool high_definition_size(int width, int height);

// The rule over libav's own values (AVColorSpace, AVColorRange,
// AVPixelFormat, AVColorPrimaries, AVColorTransferCharacteristic).
ColourDescription colour_description_of(int colorspace, int color_range, int pixel_format, int width, int height,
                                        int primaries, int transfer);

// The description of the best video stream of a file (ffmpeg's input form
// of the path, see media_source.h), read with libavformat; a file it cannot
// read gets the rule for an undeclared picture of `fallback_width` x
// `fallback_height`.
ColourDescription probe_colour_description(const std::string& input_path, int fallback_width = 1920,
                                           int fallback_height = 1080);

// ffmpeg's names: the scale filter's matrix ("bt601", "bt709", ...), the
// -colorspace tag ("smpte170m", "bt709", ...), and the ranges ("tv", "pc").
std::string_view scale_matrix_name(YuvMatrix matrix);
std::string_view colorspace_tag_name(YuvMatrix matrix);
std::string_view range_name(bool full_range);

// The scale filter's options that read pictures of `source` (empty for RGB,
// which has no matrix), and those that write Y'CbCr pictures of `target`.
std::string scale_reading(const ColourDescription& source);
std::string scale_writing(const ColourDescription& target);

// The output options that declare `colour` in the file made ("-colorspace",
// "-color_primaries", "-color_trc", "-color_range" and their values).
std::vector<std::string> colour_tag_arguments(const ColourDescription& colour);

// libswscale's SWS_CS_ value for the matrix.
int swscale_colorspace(YuvMatrix matrix);

}  // namespace qiro
