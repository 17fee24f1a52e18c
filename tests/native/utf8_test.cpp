// The lossy UTF-8 rule over text that arrives in pieces, and counting characters.
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

const std::string R = "\xEF\xBF\xBD";

// Every kind of well-formed and ill-formed sequence, next to each other and at the end.
const std::string kMixed =
    "a\xC3\xA9"
    "\xE2\x82\xAC"
    "\xF0\x9F\x98\x80"
    "\xE2\x82"
    "x\xF0\x9F\x98"
    "\xC0\xAF"
    "\xED\xA0\x80"
    "\xF4\x90\x80\x80"
    "\x80\xFF"
    "\xE0\xA0"
    "\xC3";

// The cuts must rise and stay within the text: cut - from is unsigned and substr throws past the
// end. Equal cuts are allowed and feed the decoder an empty piece.
std::string decode_in_pieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  Utf8Decoder decoder;
  std::string out;
  std::size_t from = 0;
  for (const auto cut : cuts) {
    decoder.decode(text.substr(from, cut - from), out);
    from = cut;
  }
  decoder.decode(text.substr(from), out);
  // The last byte of kMixed is a lone C3, which is still held here; without finish its replacement
  // would be missing.
  decoder.finish(out);
  return out;
}

TEST(NetUtf8Decoder, PiecesDecodeAsTheWholeText) {
  const std::string whole = decode_utf8_lossy(kMixed);
  ASSERT_TRUE(valid_utf8(whole));
  // The fourteen marks after x are 1 for F0 9F 98, 2 for C0 AF, 3 for the surrogate, 4 for F4 90
  // 80 80, 2 for 80 FF, and 1 each for E0 A0 and C3.
  ASSERT_EQ(whole, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + R + "x" + R + R + R + R + R + R + R + R + R + R + R + R + R + R);
  for (std::size_t i = 0; i <= kMixed.size(); ++i) {
    for (std::size_t j = i; j <= kMixed.size(); ++j) {
      EXPECT_EQ(decode_in_pieces(kMixed, {i, j}), whole) << "cut at " << i << " and " << j;
    }
  }
  std::vector<std::size_t> every_byte;
  for (std::size_t i = 1; i < kMixed.size(); ++i) every_byte.push_back(i);
  EXPECT_EQ(decode_in_pieces(kMixed, every_byte), whole);
}

TEST(NetUtf8Decoder, AnUnfinishedCharacterWaitsForTheNextPieceOrTheEnd) {
  Utf8Decoder decoder;
  std::string out;
  decoder.decode("\xF0\x9F", out);
  EXPECT_EQ(out, "");
  // An empty piece is not the end of the text, so the held F0 9F must survive it.
  decoder.decode("", out);
  decoder.decode("\x98", out);
  EXPECT_EQ(out, "");
  decoder.decode("\x80!", out);
  EXPECT_EQ(out, "\xF0\x9F\x98\x80!");
  decoder.decode("\xE2\x82", out);
  decoder.finish(out);
  EXPECT_EQ(out, "\xF0\x9F\x98\x80!" + R);
  // finish leaves the decoder ready for a new text
  decoder.decode("\xC3\xA9", out);
  EXPECT_EQ(out, "\xF0\x9F\x98\x80!" + R + "\xC3\xA9");
}

TEST(NetUtf8, FirstCharactersAndCharacterLengths) {
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""},
      {1, "a"},
      {2, "a\xC3\xA9"},
      {3, "a\xC3\xA9\xF0\x9F\x98\x80"},
      {4, "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82"},
      {9, "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82z"},
  };
  // A truncated sequence counts as one character and keeps its bytes: E2 82 is the fourth of five
  // here, so 9 returns the whole text.
  for (const auto& [n, want] : cases) EXPECT_EQ(first_chars("a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82z", n), want) << n;

  char32_t cp = 0;
  EXPECT_EQ(utf8_char_length("x\xE2\x82\xAC", 1, cp), 3u);
  EXPECT_EQ(cp, U'\u20AC');
  // Zero marks an ill-formed start, whether cut short or a surrogate.
  EXPECT_EQ(utf8_char_length("\xE2\x82", 0, cp), 0u);
  EXPECT_EQ(utf8_char_length("\xED\xA0\x80", 0, cp), 0u);
}

}  // namespace
}  // namespace qm
