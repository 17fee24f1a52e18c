/*
 * Checks, measures, cuts and decodes UTF-8. Most functions step with next_at, which moves past one
 * character or one ill-formed sequence and marks the latter with a negative code point.
 * Utf8Decoder uses utf8_unfinished_tail to hold a split character back between calls, so pieces
 * must arrive in order, with finish after the last.
 */
#include "utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace qm {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The character or ill-formed sequence at s[i]: its end, and the code point (negative
// when ill-formed).
std::size_t next_at(std::string_view s, std::size_t i, UChar32& c) {
  auto pos = static_cast<int32_t>(i);
  U8_NEXT(bytes_of(s), pos, static_cast<int32_t>(s.size()), c);
  return static_cast<std::size_t>(pos);
}

// Copies well-formed stretches in one append instead of per character. For "a", 0xFF, "b" it
// copies "a" at i = 1, adds U+FFFD, sets run to 2, and the final append brings "b".
void append_lossy(std::string_view s, std::string& out) {
  std::size_t run = 0;  // start of the well-formed bytes not yet copied
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    const std::size_t next = next_at(s, i, c);
    if (c < 0) {
      out.append(s.substr(run, i - run));
      out += kReplacement;
      run = next;
    }
    i = next;
  }
  out.append(s.substr(run));
}

}  // namespace

std::size_t utf8_unfinished_tail(std::string_view s) {
  // A character is at most four bytes long, so an unfinished one has at most three bytes here.
  const std::size_t from = s.size() > 3 ? s.size() - 3 : 0;
  for (std::size_t j = s.size(); j-- > from;) {
    const auto b = static_cast<std::uint8_t>(s[j]);
    if (U8_IS_TRAIL(b)) continue;
    // Nothing to wait for when this byte starts no character or its character is complete. After
    // "a", E2 82 has its lead at j = 1 and needs 4 bytes where 3 exist, so it goes on to the check
    // below.
    if (!U8_IS_LEAD(b) || j + 1 + U8_COUNT_TRAIL_BYTES(b) <= s.size()) return s.size();
    UChar32 c;
    // Ill-formed up to the end means every byte there was a possible continuation.
    return next_at(s, j, c) == s.size() ? j : s.size();
  }
  return s.size();
}

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    i = next_at(text, i, c);
    if (c < 0) return false;
  }
  return true;
}

// i must be less than text.size(). code_point is left untouched when the result is 0.
std::size_t utf8_char_length(std::string_view text, std::size_t i, char32_t& code_point) {
  UChar32 c;
  const std::size_t next = next_at(text, i, c);
  if (c < 0) return 0;
  code_point = static_cast<char32_t>(c);
  return next - i;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_lossy(bytes, out);
  return out;
}

std::string first_chars(std::string_view text, std::size_t max_chars) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  for (std::size_t n = 0; n < max_chars && i < length; ++n) U8_FWD_1(bytes_of(text), i, length);
  return std::string(text.substr(0, static_cast<std::size_t>(i)));
}

// With the three bytes E2 82 AC and limit 2, cut steps from 2 to 1 to 0, so the character is
// dropped whole.
std::size_t utf8_floor_boundary(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  std::size_t cut = limit;
  // Step back over continuation bytes, at most three: a valid character is four bytes long.
  for (int k = 0; k < 3 && cut > 0 && U8_IS_TRAIL(static_cast<std::uint8_t>(text[cut])); ++k) --cut;
  return cut;
}

void Utf8Decoder::decode(std::string_view piece, std::string& out) {
  out.reserve(out.size() + piece.size());
  if (!pending_.empty()) {
    // Finish the waiting character with what it still needs from this piece.
    const std::size_t held = pending_.size();
    pending_.append(piece.substr(0, std::min<std::size_t>(piece.size(), 4 - held)));
    // A tail at 0 means the character is still unfinished and has taken the whole piece, so it
    // waits on.
    if (utf8_unfinished_tail(pending_) == 0) {
      piece.remove_prefix(pending_.size() - held);
      if (piece.empty()) return;
    }
    UChar32 c;
    const std::size_t used = next_at(pending_, 0, c);
    if (c < 0) {
      out += kReplacement;
    } else {
      out.append(pending_, 0, used);
    }
    // Held bytes were a possible start, so used is never below held. With E2 82 held and "A"
    // arriving, used is 2: one U+FFFD goes out, nothing is removed, and "A" is decoded below.
    piece.remove_prefix(used - held);
    pending_.clear();
  }
  const std::size_t tail = utf8_unfinished_tail(piece);
  append_lossy(piece.substr(0, tail), out);
  pending_.assign(piece.substr(tail));
}

void Utf8Decoder::finish(std::string& out) {
  if (!pending_.empty()) out += kReplacement;
  pending_.clear();
}

}  // namespace qm
