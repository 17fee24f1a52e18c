#pragma once
// UTF-8 rules for every text that comes from a peer, the environment or the page, on
// ICU's macros: well-formedness, the lossy rule (each ill-formed sequence, its maximal
// subpart, becomes one U+FFFD) for whole texts and for text that arrives in pieces.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool valid_utf8(std::string_view text);

// The length of the well-formed character at text[i], or 0 when none starts there.
std::size_t utf8_char_length(std::string_view text, std::size_t i, char32_t& code_point);

// The bytes as UTF-8 under the lossy rule.
std::string decode_utf8_lossy(std::string_view bytes);

// At most max_chars characters from the start (an ill-formed sequence counts as one).
std::string first_chars(std::string_view text, std::size_t max_chars);

// Where an unfinished character at the very end of text begins (text.size() when none):
// a lead byte whose bytes up to the end are all a well-formed character could still have.
std::size_t utf8_unfinished_tail(std::string_view text);

// The largest offset <= limit that does not fall inside a character of valid UTF-8.
std::size_t utf8_floor_boundary(std::string_view text, std::size_t limit);

// The lossy rule over text that arrives in pieces: a character split between two pieces
// is decoded whole.
class Utf8Decoder {
 public:
  // Appends the decoded text of the piece to out; an unfinished character waits.
  void decode(std::string_view piece, std::string& out);
  // Ends the input: an unfinished character becomes U+FFFD.
  void finish(std::string& out);

 private:
  std::string pending_;  // the start of a character, at most three bytes
};

}  // namespace qm
