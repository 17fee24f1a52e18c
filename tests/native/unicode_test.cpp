// Trimming, case mapping and decoding as every text from the page or a peer goes through.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>

#include "base/unicode.h"
#include "mdgw_probe/script_output.h"

namespace qm {
namespace {

TEST(UnicodeTrim, RemovesWhiteSpacePropertyOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  OGDC\t\n", "OGDC"},
      {"\xC2\xA0OGDC\xC2\xA0", "OGDC"},                                  // NBSP
      {"\xE3\x80\x80OGDC\xE3\x80\x80", "OGDC"},                          // IDEOGRAPHIC SPACE
      {"\xE2\x80\xA8\xC2\x85 x \xE2\x80\x89", "x"},                      // LINE SEPARATOR, NEL, THIN SPACE
      {"\xE2\x80\x8BOGDC\xE2\x80\x8B", "\xE2\x80\x8BOGDC\xE2\x80\x8B"},  // ZERO WIDTH SPACE stays
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                                // BOM is not white space
      {"a  b", "a  b"},
      {" \t ", ""},
      {"", ""},
      {"\xFF x ", "\xFF x"},  // an invalid byte stops the trim, never crashes it
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeUpper, FullMappingInRootLocale) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ogdc", "OGDC"},
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},                                 // ß grows to SS
      {"\xEF\xAC\x81", "FI"},                      // ﬁ ligature
      {"i", "I"},                                  // never the Turkish dotted I
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été
      {"reg-1", "REG-1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper_full(c.in), c.out) << c.in;
}

TEST(UnicodeUpper, IgnoresTheDefaultLocale) {
  // A Turkish default locale would map "i" to a dotted capital; the root locale never does.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale saved = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(to_upper_full("i"), "I");
  EXPECT_EQ(to_upper_full("istanbul"), "ISTANBUL");
  icu::Locale::setDefault(saved, status);
}

TEST(UnicodeLower, AsciiLettersOnly) {
  EXPECT_EQ(ascii_lower("No Fresh MBP Quote"), "no fresh mbp quote");
  // KELVIN SIGN and Ä keep their bytes, so offsets stay put.
  EXPECT_EQ(ascii_lower("\xE2\x84\xAA\xC3\x84Z"), "\xE2\x84\xAA\xC3\x84z");
  EXPECT_EQ(ascii_lower("@[`{"), "@[`{");
}

TEST(UnicodeUpper, AsciiLettersOnly) {
  EXPECT_EQ(ascii_upper("post"), "POST");
  // Neighbours of a-z and the bytes of non-ASCII letters stay.
  EXPECT_EQ(ascii_upper("`az{\xC3\xA4\xC3\x9F"), "`AZ{\xC3\xA4\xC3\x9F");
}

TEST(UnicodeEquals, IgnoresAsciiCaseOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Set-Cookie", "set-cookie", true},
      {"AUTO", "auto", true},
      {"", "", true},
      {"auto", "aut", false},
      {"[", "{", false},  // differ by 0x20 but are not letters
      {"@", "`", false},
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: only ASCII folds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(UnicodeDecode, EachIllFormedSubpartBecomesOneReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xC3", R},  // truncated at the end
      {"\xE2\x82"
       "x",
       R + "x"},                            // truncated three-byte form: one U+FFFD
      {"\xF0\x9F\x98", R},                  // truncated four-byte form
      {"\xC0\xAF", R + R},                  // overlong: two lone bytes
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"\x80\x80", R + R},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
    EXPECT_TRUE(valid_utf8(decode_utf8_lossy(c.in)));
  }
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(valid_utf8(""));
}

TEST(UnicodeExcerpt, CutsAtCharacterBoundaries) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  const std::string ellipsis = "\xE2\x80\xA6";
  std::string e600, e700;
  for (int i = 0; i < 600; ++i) e600 += e;
  e700 = e600;
  for (int i = 0; i < 100; ++i) e700 += e;
  struct Case {
    std::string text;
    std::size_t limit;
    std::string out;
  };
  const Case cases[] = {
      {"", 400, ""},
      {std::string(1200, 'a'), 1200, std::string(1200, 'a')},
      {std::string(1201, 'a'), 1200, std::string(1200, 'a') + ellipsis},
      {std::string(401, 'b'), 400, std::string(400, 'b') + ellipsis},
      {e600, 1200, e600},                    // 1200 bytes: whole
      {e700, 1200, e600 + ellipsis},         // 600 characters, then the mark
      {"a" + e + "b", 2, "a" + ellipsis},    // the limit falls inside é
      {"\xF0\x9F\x98\x80xyz", 3, ellipsis},  // inside a four-byte character
      {"  \n\n", 3, "  \n" + ellipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(mdgw::excerpt(c.text, c.limit), c.out) << c.limit;
}

}  // namespace
}  // namespace qm
