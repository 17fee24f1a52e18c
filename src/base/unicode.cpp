/*
 * Trims and re-cases UTF-8 text and reads environment variables as text. Trimming decodes one
 * character at a time from either end with ICU's macros, full upper-casing goes through a UTF-16
 * string, and the ASCII helpers change single bytes without decoding.
 */
#include "unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>

namespace qm {
namespace {

char lower_ascii_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

UChar32 decode_at(std::string_view s, std::size_t i, std::size_t& next) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  next = static_cast<std::size_t>(pos);
  return c;
}

// Gives the byte offset of the first character to keep, or text.size() when all of it is white
// space. An ill-formed sequence ends the scan and is kept.
std::size_t leading_space_end(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next;
    const UChar32 c = decode_at(text, begin, next);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  return begin;
}

}  // namespace

std::string trim_white_space_start(std::string_view text) { return std::string(text.substr(leading_space_end(text))); }

// The result points into the caller's buffer, which must outlive it. The backward scan stops at
// begin, so two spaces give begin 2, end 2 and an empty view.
std::string_view trim_white_space(std::string_view text) {
  const std::size_t begin = leading_space_end(text);
  std::size_t end = text.size();
  while (end > begin) {
    int32_t pos = static_cast<int32_t>(end);
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(begin), pos, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = static_cast<std::size_t>(pos);
  }
  return text.substr(begin, end - begin);
}

std::string to_upper_full(std::string_view text) {
  auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters are all 0x80 or above, so none of them can match A-Z.
  for (char& c : out) c = lower_ascii_char(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii_char(x) == lower_ascii_char(y); });
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace qm
