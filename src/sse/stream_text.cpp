/*
 * Handles UTF-8 in two ways: on whole strings, for trimming and cutting, and piece by piece in
 * Utf8Decoder. The decoder keeps an unfinished character in its members between decode() calls, so
 * one instance serves one byte stream, in order, and finish() closes it. Both ways reject overlong
 * forms, surrogates and values above U+10FFFF.
 */
#include "stream_text.h"

#include <unicode/uchar.h>

namespace qm {
namespace {

// Expects a valid code point, which the decoder's byte ranges ensure. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 character starting at i, or 0.
std::size_t char_length(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The bit patterns alone admit bad values: E0 80 80 gives 0, which is overlong, and ED A0 80
  // gives the surrogate D800.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    return 0;
  }
  return len;
}

// Returns a byte offset: a no-break space (2 bytes) and a space before "x" give 3. Malformed bytes
// end the run and are kept.
std::size_t leading_space_end(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint32_t cp = 0;
    const auto len = char_length(s, i, cp);
    if (len == 0 || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
    i += len;
  }
  return i;
}

}  // namespace

std::string trim_white_space_start(std::string_view text) { return std::string(text.substr(leading_space_end(text))); }

void Utf8Decoder::decode(std::string_view piece, std::string& out) {
  out.reserve(out.size() + piece.size());
  for (std::size_t i = 0; i < piece.size();) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (needed_ == 0) {
      ++i;
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
        code_point_ = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // Narrowing the range of the second byte rules out overlong forms after E0 and F0,
        // surrogates after ED and values above U+10FFFF after F4. Later bytes use the full 80 to
        // BF range again.
        if (b == 0xE0) lower_ = 0xA0;
        if (b == 0xED) upper_ = 0x9F;
        needed_ = 2;
        code_point_ = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;
        needed_ = 3;
        code_point_ = b & 0x07;
      } else {
        out += kReplacement;
      }
      continue;
    }
    if (b < lower_ || b > upper_) {
      // The broken sequence is replaced; this byte starts afresh.
      code_point_ = 0;
      // i is not advanced, so the byte is read again as a possible first byte: E2 82 41 gives
      // U+FFFD and then "A".
      needed_ = seen_ = 0;
      lower_ = 0x80;
      upper_ = 0xBF;
      out += kReplacement;
      continue;
    }
    ++i;
    lower_ = 0x80;
    upper_ = 0xBF;
    code_point_ = (code_point_ << 6) | (b & 0x3F);
    if (++seen_ == needed_) {
      append_code_point(out, code_point_);
      code_point_ = 0;
      needed_ = seen_ = 0;
    }
  }
}

void Utf8Decoder::finish(std::string& out) {
  // One replacement stands for the whole unfinished character, however many of its bytes came. The
  // reset lets the decoder start on new input.
  if (needed_ != 0) out += kReplacement;
  code_point_ = 0;
  needed_ = seen_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

// Steps over a first byte and its continuation bytes, so no character is split: two code points of
// "aéb" are 3 bytes.
std::string first_code_points(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

}  // namespace qm
