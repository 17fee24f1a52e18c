/*
 * Turns JSON text into values and values back into text. parse_json screens the input for a
 * byte-order mark, excess depth and NUL bytes around the library's parser, and reports each
 * failure as text. The to_compact and to_pretty functions share one recursive writer, which sends
 * strings through append_quoted_json and floating-point numbers through format_double. Sizing and
 * escaping of strings rest on the same table, so the two have to stay in step.
 */
#include "json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "unicode.h"

namespace qm {
namespace {

// Bracket depth of the text outside strings; -1 once it passes the limit.
bool depth_within_limit(std::string_view text) {
  // Counts brackets without checking that they match; unbalanced text is left for the parser to
  // refuse.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string and bring later
        // brackets into the count.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // 128 open brackets pass; the 129th fails.
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Bytes each byte adds when escaped: 0 for those that go as they are.
constexpr std::array<unsigned char, 256> kEscapeExtra = [] {
  std::array<unsigned char, 256> extra{};
  for (int c = 0; c < 0x20; ++c) extra[c] = 5;  // \u00XX
  // Runs after the loop because five of these are control characters too: their 5 is replaced by 1
  // for the two-byte escape.
  for (const unsigned char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) extra[c] = 1;
  return extra;
}();

}  // namespace

// Two quotes plus the extra bytes of each escape: a"b has 3 bytes, so 3 + 2 + 1 = 6.
std::size_t quoted_json_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (const char c : text) size += kEscapeExtra[static_cast<unsigned char>(c)];
  return size;
}

void append_quoted_json(std::string& out, std::string_view text) { append_quoted_json(out, text, quoted_json_size(text)); }

// size must be exactly quoted_json_size(text), as the bytes are written through a raw pointer with
// no bounds check. text must not point into out, because the resize may move its buffer.
void append_quoted_json(std::string& out, std::string_view text, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Every frame of every stream passes here: sized first, so the text grows once and is
  // written in place.
  const std::size_t at = out.size();
  out.resize(at + size);
  char* p = out.data() + at;
  *p++ = '"';
  // Nothing but the quotes was added, so no byte needs an escape and the text is copied in one go.
  if (size == text.size() + 2) {
    p = std::copy(text.begin(), text.end(), p);
  } else {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (kEscapeExtra[c] == 0) {
        *p++ = ch;
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\t': *p++ = 't'; break;
        case '\n': *p++ = 'n'; break;
        case '\f': *p++ = 'f'; break;
        case '\r': *p++ = 'r'; break;
        default:
          *p++ = 'u';
          *p++ = '0';
          *p++ = '0';
          *p++ = kHex[c >> 4];
          *p++ = kHex[c & 0xF];
      }
    }
  }
  *p = '"';
}

namespace {

// A negative indent means compact output; otherwise it is the number of spaces per level. level is
// the depth of v itself, so its children go at level + 1. Calls itself once for each nested value.
template <class J>
void write(std::string& out, const J& v, int indent, int level) {
  const auto newline = [&](int lvl) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * lvl), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null: out += "null"; break;
    case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_float: out += format_double(v.template get<double>()); break;
    case nlohmann::json::value_t::string: append_quoted_json(out, v.template get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array: {
      // Answered early, since the path below would put a line break between the brackets in pretty
      // form.
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(level + 1);
        write(out, item, indent, level + 1);
      }
      // Back at the container's own level, so the closing bracket lines up with the line that
      // opened it: [1] with indent 2 gives "[", "  1" and "]" on three lines.
      newline(level);
      out.push_back(']');
      break;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        newline(level + 1);
        append_quoted_json(out, it.key());
        out += indent < 0 ? ":" : ": ";
        write(out, it.value(), indent, level + 1);
      }
      newline(level);
      out.push_back('}');
      break;
    }
    // Neither kind has a JSON text form, so null keeps the output valid.
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: out += "null"; break;
  }
}

}  // namespace

std::string format_double(double value) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, end);
  std::string out;
  // The sign is set aside so that the digits alone decide the layout; negative zero still comes
  // out as -0.0.
  if (!sci.empty() && sci[0] == '-') {
    out.push_back('-');
    sci.erase(0, 1);
  }
  // Splits the number into bare digits and a decimal exponent: 12.5 arrives as 1.25e+01, giving
  // digits "125", exp10 1 and point 2.
  const auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  const int exp10 = std::stoi(sci.substr(e + 1));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int length = static_cast<int>(digits.size());
  const int point = exp10 + 1;  // position of the decimal point after the first digit
  if (digits == "0") {
    out += "0.0";
  } else if (point >= length && point <= 16) {
    // A whole number is padded with zeros up to the point: 1000 has digits "1" and point 4, so
    // three zeros follow and the result is 1000.0. The limit of 16 makes 1e15 the last power of
    // ten written out; the next is 1e16.
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: "125" with point 2 gives 12.5.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // Small fractions get -point zeros after "0.": 0.00001 has point -4 and is written in full,
    // while 0.000001 has point -5 and becomes 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (length == 1) {
    // A single digit takes no decimal point, and to_string adds neither a plus sign nor leading
    // zeros: 1e21, 1e-7.
    out += digits;
    out.push_back('e');
    out += std::to_string(point - 1);
  } else {
    out += digits.substr(0, 1);
    out.push_back('.');
    out += digits.substr(1);
    out.push_back('e');
    out += std::to_string(point - 1);
  }
  return out;
}

Result<Json> parse_json(std::string_view text) {
  // The library's parser would skip a byte-order mark, so it has to be refused beforehand.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF) {
    return fail("expected value at line 1 column 1");
  }
  // This limit also bounds how deep write recurses on a value that was parsed here.
  if (!depth_within_limit(text)) return fail("recursion limit exceeded");
  // The parser takes a NUL byte for the end of the input and would accept a value with
  // anything after one; what comes before it decides the text of the error.
  const std::size_t nul = text.find('\0');
  try {
    // Parses only up to the first NUL; with none, nul is npos and min picks the whole text. The
    // last two arguments turn exceptions on and comments off.
    auto value =
        Json::parse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(nul, text.size())), nullptr, true, false);
    if (nul == std::string_view::npos) return value;
  } catch (const nlohmann::json::exception& e) {
    // Its excerpt of the input may cut a character or quote bytes that are not UTF-8.
    return fail(decode_utf8_lossy(e.what()));
  }
  const std::string_view before = text.substr(0, nul);
  const auto line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const auto line_start = before.rfind('\n');
  const std::size_t column = nul - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return fail("trailing characters at line " + std::to_string(line) + " column " + std::to_string(column));
}

std::string to_compact(const Json& value) {
  std::string out;
  write(out, value, -1, 0);
  return out;
}
std::string to_compact(const OrderedJson& value) {
  std::string out;
  write(out, value, -1, 0);
  return out;
}
std::string to_pretty(const Json& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}
std::string to_pretty(const OrderedJson& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}
std::string quote_json(std::string_view text) {
  std::string out;
  append_quoted_json(out, text);
  return out;
}

}  // namespace qm
