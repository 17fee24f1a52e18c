#include "base/json_canonical.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "base/json_text.h"

namespace qm {
namespace {

// What the full parse and the writer give: the answer make_compact_json must match.
std::optional<std::string> reference(const std::string& text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::nullopt;
  return to_compact(*parsed);
}

void expect_same_as_reference(const std::string& text) {
  const auto want = reference(text);
  std::string got = text;
  const bool ok = make_compact_json(got);
  ASSERT_EQ(ok, want.has_value()) << text;
  if (ok) {
    EXPECT_EQ(got, *want) << text;
  } else {
    EXPECT_EQ(got, text) << "unchanged when not JSON";
  }
  bool space = false;
  if (is_canonical_json(text, space)) {
    ASSERT_TRUE(want) << "accepted what the parser refuses: " << text;
  }
}

TEST(CanonicalJson, TellsWriterFormFromEverythingElse) {
  const std::pair<const char*, bool> cases[] = {
      // the writer's own form
      {R"({"a":1,"b":[true,false,null],"c":{}})", true},
      {R"([])", true},
      {R"("q\"\\\b\f\n\r\t\u0001\u001f/é€😀")", true},
      {R"({"":0,"a":-7,"b":18446744073709551615,"c":-9223372036854775808})", true},
      {R"([1.5,1000.0,1e21,1e-7,-0.0,0.1])", true},
      {"\xEF\xBF\xBF", false},  // not inside a string
      // valid JSON the writer prints differently
      {R"({"b":1,"a":2})", false},  // member order
      {R"({"a":1,"a":2})", false},  // duplicate key
      {R"({"\u0061":1})", false},   // escaped key
      {R"({"\n":1})", false},
      {R"(["\/"])", false},  // escape the writer does not use
      {R"(["\u0041"])", false},
      {R"(["\u000a"])", false},  // has a short form
      {R"(["\u001F"])", false},  // upper-case hex
      {R"([-0])", false},
      {R"([1e3])", false},
      {R"([2.50])", false},
      {R"([1E21])", false},
      {R"([18446744073709551616])", false},  // past 64 bits: floating point
      {R"([-9223372036854775809])", false},
      {R"([1e400])", false},
      // not JSON at all
      {R"({"a":1,})", false},
      {R"([01])", false},
      {R"([1.])", false},
      {R"([.5])", false},
      {R"(["a)", false},
      {"[\"\x01\"]", false},
      {"[\"\xC0\x80\"]", false},          // overlong
      {"[\"\xED\xA0\x80\"]", false},      // surrogate
      {"[\"\xF4\x90\x80\x80\"]", false},  // past U+10FFFF
      {"[\"\xE2\x82\"]", false},          // cut short
      {"{} {}", false},
      {"", false},
      {"tru", false},
      {"\xEF\xBB\xBF{}", false},
  };
  for (const auto& [text, canonical] : cases) {
    bool space = true;
    EXPECT_EQ(is_canonical_json(text, space), canonical) << text;
    if (canonical) {
      EXPECT_FALSE(space) << text;
    }
    expect_same_as_reference(text);
  }
}

TEST(CanonicalJson, WhiteSpaceBetweenTokensIsDroppedAndStringsKeepTheirs) {
  std::string text = " \r\n{\n  \"a b\": [\n    1,\n    \"x\\\" y\"\n  ],\n  \"c\": \"\\\\ \"\n}\t";
  bool space = false;
  EXPECT_TRUE(is_canonical_json(text, space));
  EXPECT_TRUE(space);
  ASSERT_TRUE(make_compact_json(text));
  EXPECT_EQ(text, R"({"a b":[1,"x\" y"],"c":"\\ "})");
}

TEST(CanonicalJson, NestingPastTheLimitTakesTheParserAnswer) {
  for (const int depth : {kMaxJsonDepth, kMaxJsonDepth + 1}) {
    const std::string text =
        std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    bool space = false;
    EXPECT_EQ(is_canonical_json(text, space), depth <= kMaxJsonDepth) << depth;
    expect_same_as_reference(text);
  }
}

// Random values in the writer's form, pretty-printed, and with bytes changed at random:
// every one must come out exactly as the parse-and-write path gives it.
Json random_value(std::mt19937& rng, int depth) {
  std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 7);
  static const char* const kTexts[] = {"", "a", "b", "é", "\"", "\\", "\n", "\x01", "/", "ab", "a\tb", "€x"};
  // Keys the writer prints without escapes (an escaped key always takes the full parse).
  static const char* const kKeys[] = {"", "a", "b", "é", "/", "ab", "a b", "€x"};
  const auto text = [&] { return std::string(kTexts[rng() % std::size(kTexts)]); };
  const auto key = [&] { return std::string(kKeys[rng() % std::size(kKeys)]); };
  switch (kind(rng)) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    case 2: return static_cast<std::int64_t>(rng()) - (1LL << 31);
    case 3: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng) / std::pow(10.0, rng() % 8);
    case 4: return text();
    case 5: return rng() % 2 == 0 ? Json(std::uint64_t{18446744073709551615ULL}) : Json(-0.0);
    case 6: {
      Json a = Json::array();
      for (unsigned n = rng() % 4; n > 0; --n) a.push_back(random_value(rng, depth + 1));
      return a;
    }
    default: {
      Json o = Json::object();
      for (unsigned n = rng() % 4; n > 0; --n) o[key()] = random_value(rng, depth + 1);
      return o;
    }
  }
}

TEST(CanonicalJson, AgreesWithTheParserOnRandomAndMutatedText) {
  std::mt19937 rng(20261216);
  const std::string alphabet = " \t\n{}[]\":,\\-+.eE0123456789aunlr\x01\xC3\xA9\xFF";
  for (int round = 0; round < 3000; ++round) {
    const Json value = random_value(rng, 0);
    const std::string compact = to_compact(value);
    bool space = true;
    ASSERT_TRUE(is_canonical_json(compact, space)) << compact;
    EXPECT_FALSE(space);
    expect_same_as_reference(to_pretty(value));
    for (int m = 0; m < 4; ++m) {
      std::string mutated = compact;
      const std::size_t at = rng() % (mutated.size() + 1);
      switch (rng() % 3) {
        case 0: mutated.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        case 1:
          if (at < mutated.size()) mutated.erase(at, 1);
          break;
        default:
          if (at < mutated.size()) mutated[at] = alphabet[rng() % alphabet.size()];
          break;
      }
      expect_same_as_reference(mutated);
    }
  }
}

// Peers print members in an order of their own: such text comes out exactly as the
// parse-and-write path gives it, and anything else the fast path cannot take still does.
TEST(CanonicalJson, MembersInAPeersOrderComeOutInTheWritersOrder) {
  const char* const cases[] = {
      R"({"type":"bench","run":3,"seq":17,"sent":1765958400123})",
      R"({"type":"order","order":{"symbol":"OGDC","side":"buy","qty":500,"price":1234500,"tif":"day"},"cursor":42})",
      R"({"type":"snapshot","orders":[{"id":"B","qty":1},{"qty":2,"id":"A"}],"seen":{}})",
      R"({"b":{"d":[{"z":1,"y":[{"q":true,"p":null}]}],"c":"x"},"a":[]})",
      " { \"b\" : 1 ,\n \"a\" : [ 2 , { \"y\" : 3 , \"x\" : 4 } ] } ",
      R"({"ab":1,"a":2,"":3})",
      "{\"\xC3\xA9\":1,\"z\":2,\"\xE2\x82\xAC\":3}",  // bytes above ASCII sort last
      R"({"b":"q\"\\\n\u0001/é","a":-0.5})",
      R"({"b":1e21,"a":1.5,"c":-9223372036854775808})",
      // what the fast path leaves to the full parse
      R"({"b":1,"a":2,"b":3})",  // duplicate key: the last value wins
      R"({"b":{"y":1,"x":2,"y":3},"a":0})",
      R"({"b":1,"\u0061":2})",  // escaped key
      R"({"b":2.50,"a":1})",    // number the writer prints otherwise
      R"({"b":"\/","a":1})",    // escape the writer does not use
      R"({"b":18446744073709551616,"a":1})",
      // not JSON
      R"({"b":1,"a":})",
      R"({"b":1,"a":2)",
      R"({"b":1,"a":2}x)",
  };
  for (const char* text : cases) expect_same_as_reference(text);
}

// The same value with its members printed in a shuffled order.
OrderedJson shuffled(const Json& value, std::mt19937& rng) {
  if (value.is_array()) {
    OrderedJson a = OrderedJson::array();
    for (const auto& v : value) a.push_back(shuffled(v, rng));
    return a;
  }
  if (!value.is_object()) return OrderedJson(value);
  std::vector<std::string> keys;
  for (const auto& [k, v] : value.items()) keys.push_back(k);
  std::shuffle(keys.begin(), keys.end(), rng);
  OrderedJson o = OrderedJson::object();
  for (const auto& k : keys) o[k] = shuffled(value.at(k), rng);
  return o;
}

TEST(CanonicalJson, AgreesWithTheParserOnShuffledMembers) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 3000; ++round) {
    const Json value = random_value(rng, 0);
    const OrderedJson printed = shuffled(value, rng);
    expect_same_as_reference(to_compact(printed));
    expect_same_as_reference(to_pretty(printed));
  }
}

}  // namespace
}  // namespace qm
