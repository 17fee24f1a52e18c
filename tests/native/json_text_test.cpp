/*
 * Pins the JSON text layer byte for byte: numbers, string escapes, what the parser accepts, its
 * error texts and both output layouts. Escapes are checked against the JSON library's own printer,
 * the rest against literal text. The parser tests come before the writer test, which parses its
 * input first and so relies on them. The cases share no state and can run in any order.
 */
#include "base/json_text.h"
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// A whole number keeps `.0`, so it reads back as floating point. The cases fix where the exponent
// form begins: 1e15 is still written out in digits while 1e16 is not, and 1e-5 is plain while 1e-7
// is not.
TEST(FormatDouble, ShortestRoundTripForms) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},
      {1000.0, "1000.0"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e21, "1e21"},
      {1e-5, "0.00001"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {0.0, "0.0"},
      {123.456, "123.456"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text) << value;
}

// The escapes of every string the writers print, against the library's own printer.
TEST(QuoteJson, EscapesAsTheLibraryPrints) {
  std::vector<std::string> cases = {
      "",
      "plain text",
      "\"",
      "\\",
      "a\"b\\c",
      "\"lead and trail\\",
      "\b\f\n\r\t",
      std::string("nul \0 inside", 12),
      "\x01\x1f\x7f",
      "/slash",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      R"({"type":"bench","run":1,"seq":0})",
  };
  // Each ASCII character is tried alone between two plain letters, then all 128 twice over in one
  // string of 256 bytes, so that escaped and plain stretches follow each other in a long text.
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) {
    cases.push_back("x" + std::string(1, static_cast<char>(c)) + "y");
    every_ascii.push_back(static_cast<char>(c));
  }
  cases.push_back(every_ascii + every_ascii);
  for (const auto& text : cases) {
    const std::string expected = Json(text).dump();
    EXPECT_EQ(quote_json(text), expected) << text;
    // Appended behind text already there, as an event batch grows.
    std::string batch = R"(["a",)";
    // Appending must leave the text already in the buffer untouched and add exactly what
    // quote_json returns.
    append_quoted_json(batch, text);
    EXPECT_EQ(batch, R"(["a",)" + expected) << text;
  }
}

TEST(ParseJson, RejectsWhatIsNotExactlyOneValue) {
  EXPECT_TRUE(parse_json(" \t\r\n{\"a\":1} \n"));
  EXPECT_TRUE(parse_json("null"));
  EXPECT_FALSE(parse_json("\xEF\xBB\xBF{}"));  // byte-order mark
  EXPECT_FALSE(parse_json("{} {}"));           // two values
  EXPECT_FALSE(parse_json("{\"a\":"));         // truncated
  EXPECT_FALSE(parse_json(""));
  EXPECT_FALSE(parse_json("\"\xFF\""));                  // not UTF-8
  // The explicit lengths matter: built from a plain literal, the string would end at the NUL and
  // the parser would be given a valid `{}`.
  EXPECT_FALSE(parse_json(std::string("{}\0junk", 7)));  // a NUL ends nothing
  EXPECT_FALSE(parse_json(std::string("[1,\0 2]", 7)));
  EXPECT_FALSE(parse_json(std::string("\"a\0b\"", 5)));
  // The depth limit lies between the two cases: 100 nested arrays parse and 200 do not.
  EXPECT_FALSE(parse_json(std::string(200, '[') + std::string(200, ']')));  // too deep
  EXPECT_TRUE(parse_json(std::string(100, '[') + std::string(100, ']')));
}

TEST(ParseJson, ErrorTextsAreUtf8AndNameTheNul) {
  // Error texts quote the input: bytes that are not UTF-8, or a character cut by the
  // excerpt, arrive as U+FFFD.
  for (const std::string bad : {"\"\xFF\"", "{\"a\":\xC3}", "[\"\xE2\x82\"", "\xF0\x9F\x98"}) {
    auto r = parse_json(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(valid_utf8(r.error())) << r.error();
  }
  EXPECT_EQ(parse_json(std::string("{\"layout\":\"x\"}\0junk", 19)).error(), "trailing characters at line 1 column 15");
  EXPECT_EQ(parse_json(std::string("[1,\n 2]\n\0", 9)).error(), "trailing characters at line 3 column 1");
}

TEST(WriteJson, PrettyFormIsByteExact) {
  // Members are given out of order and numbers in other spellings: 2.50 must come out as 2.5 and
  // 1e3 as 1000.0, while the largest unsigned 64-bit integer keeps every digit.
  const auto value = *parse_json(R"({"b": 1, "a": [true, null], "e": {}, "f": [], "n": -0.0,
      "s": "q\"\\\b\t\n\f\r\u0001\u001fé/", "z": {"y": 2.50, "x": 1e3, "w": 18446744073709551615, "v": -7}})");
  EXPECT_EQ(to_pretty(value),
            "{\n"
            "  \"a\": [\n    true,\n    null\n  ],\n"
            "  \"b\": 1,\n"
            "  \"e\": {},\n"
            "  \"f\": [],\n"
            "  \"n\": -0.0,\n"
            "  \"s\": \"q\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\xC3\xA9/\",\n"
            "  \"z\": {\n    \"v\": -7,\n    \"w\": 18446744073709551615,\n    \"x\": 1000.0,\n    \"y\": 2.5\n  }\n"
            "}");
  // The first 20 characters end just after the key `b`, enough to show the sorted order and the
  // absence of spaces.
  EXPECT_EQ(to_compact(value).substr(0, 20), "{\"a\":[true,null],\"b\"");
}

}  // namespace
}  // namespace qm
