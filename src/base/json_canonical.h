#pragma once
// Passing JSON text on without rebuilding it: text that is already in the compact
// writer's form (members in ascending byte order, numbers and escapes as the writer
// prints them) is only checked, so a peer's message or the stored layout costs one scan
// instead of a parse into a value and a new serialisation.
#include <string>
#include <string_view>

namespace qm {

// True when text is one JSON value that to_compact(parse_json(text)) prints unchanged,
// apart from white space between tokens; has_space tells whether there was any.
// False for anything else, valid or not: such text takes the full parse.
bool is_canonical_json(std::string_view text, bool& has_space);

// Replaces text with the compact form of the JSON value it holds, byte for byte what
// to_compact(parse_json(text)) gives. False, text unchanged, when it holds no JSON value.
bool make_compact_json(std::string& text);

}  // namespace qm
