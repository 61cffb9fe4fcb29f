#pragma once
// The words read errors use for a JSON value found and a kind expected, in
// command arguments and native records alike.
// They are the words the front end's host contract uses, so pages and tests
// read the same texts from every command:
//   null                      -> null
//   true / false              -> boolean `true`
//   5, -1                     -> integer `5`, integer `-1`
//   1920.5, 30.0, 1e21        -> floating point `1920.5`, `30.0`, `1e21`
//                                (shortest round-trip digits, format_shortest_double)
//   "x"                       -> string "x" (quoted and escaped by debug_quoted)
//   [..]                      -> sequence
//   {..}                      -> map
// Expected kinds: "a string", "a boolean", "u32", "u64", "i64", "f64",
// "a sequence", "string or map" (an enumeration), "struct NativeQuad".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qiro {

// How a found value is named in "invalid type: {}, expected {}".
std::string describe_json_value(const nlohmann::json& value);

// A double in its shortest round-trip digits, with a ".0" on whole numbers
// and an exponent below 1e-5 and from 1e16 up: "30.0", "1920.5", "1e21",
// "1.5e-7". Non-finite values give "NaN", "inf" and "-inf"; a JSON
// writer must put its own text (null) in their place.
std::string format_shortest_double(double value);

// A text in double quotes with \" \\ \n \r \t \0 escaped, other control
// characters as \u{hex}, and everything else (UTF-8 included) as it stands.
std::string debug_quoted(std::string_view text);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_type_text(std::string_view found_words, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
std::string invalid_value_text(std::string_view found_words, std::string_view expected);

}  // namespace qiro
