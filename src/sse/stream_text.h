#pragma once
// Text handling shared by the stream bridges: trimming what the page typed, and turning
// the bytes a peer sends in pieces into UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../lib/unicode.h"

namespace qm {

// Removes Unicode White_Space at the start only (both ends: trim_white_space).
std::string trim_white_space_start(std::string_view text);

// Incremental UTF-8 decoding: a character split between two pieces is decoded whole,
// and each invalid sequence (its maximal valid prefix) becomes one U+FFFD.
class Utf8Decoder {
 public:
  // Appends the decoded text of the piece to out; an unfinished character waits.
  void decode(std::string_view piece, std::string& out);
  // Ends the input: an unfinished character becomes U+FFFD.
  void finish(std::string& out);

 private:
  std::uint32_t code_point_ = 0;
  int needed_ = 0;
  int seen_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
};

// At most max_chars code points from the start of valid UTF-8 text.
std::string first_code_points(std::string_view text, std::size_t max_chars);

}  // namespace qm
