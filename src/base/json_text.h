#pragma once
// JSON text in and out. Values keep members in ascending byte order (nlohmann::json
// sorts its objects), and the writers print numbers and escapes the way every peer of
// this program reads them back byte for byte.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.h"

namespace qm {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Deepest nesting accepted from any peer; deeper text is refused before it is parsed.
inline constexpr int kMaxJsonDepth = 128;

// Exactly one JSON value, surrounded only by JSON white space. A byte-order mark is an
// error, as is nesting deeper than kMaxJsonDepth.
Result<Json> parse_json(std::string_view text);

// Compact form: no white space at all.
std::string to_compact(const Json& value);
std::string to_compact(const OrderedJson& value);

// Pretty form: two-space indent, one member or element per line, "{}" and "[]" for empty
// containers, no final line feed.
std::string to_pretty(const Json& value);
std::string to_pretty(const OrderedJson& value);

// One JSON string literal, quotes included.
std::string quote_json(std::string_view text);
// The same literal appended to out, and its length.
void append_quoted_json(std::string& out, std::string_view text);
std::size_t quoted_json_size(std::string_view text);
// The same, for a caller that already has quoted_json_size(text): the text is read once.
void append_quoted_json(std::string& out, std::string_view text, std::size_t quoted_size);

// Shortest text that reads back to the same double, with ".0" when it has no fraction
// or exponent ("1.5", "1000.0", "1e21", "1e-7").
std::string format_double(double value);

}  // namespace qm
