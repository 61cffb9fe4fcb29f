#pragma once
// Texts of 64-bit floats, both built from the shortest digits that read back
// to the same value.
#include <string>

namespace qiro {

// For error texts: plain positional notation, never an exponent, with ".0"
// added to a whole number (1920.0, 0.0000001, 1e300 written out in full).
// Non-finite values print as NaN, inf and -inf.
std::string float_text_positional(double value);

// For JSON output: positional while the decimal point lies within 16 digits
// of the first digit (and up to 5 zeros after it), otherwise d.ddde±x
// (16.0, 0.001, 1e-7, 1.5e300). Non-finite values give "null".
std::string float_text_json(double value);

}  // namespace qiro
