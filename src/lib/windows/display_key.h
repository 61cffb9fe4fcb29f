#pragma once
// Display keys name a monitor by its rectangle; output windows are named after
// the key. The engine derives an output's window label with the same rule.
#include <cstdint>
#include <string>
#include <string_view>

namespace qiro::windows {

inline constexpr std::string_view kProjectionOutputPrefix = "projection-output";

// "x:y:widthxheight" in physical pixels, e.g. "-1920:0:1920x1080".
std::string format_display_key(int32_t x, int32_t y, uint32_t width, uint32_t height);

// Keeps ASCII letters and digits; every other character (a whole UTF-8
// sequence counts as one) becomes a single "-".
std::string sanitize_label(std::string_view text);

// "projection-output-" followed by the sanitized key.
std::string format_projection_label(std::string_view display_key);

// An output window's label begins with "projection-output" (17 characters or more).
bool is_projection_output_label(std::string_view label);

// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX.
std::string percent_encode_display_key(std::string_view key);

}  // namespace qiro::windows
