#include "json_canonical.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "json_text.h"
#include "utf8.h"

namespace qm {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One member's text ("key":value) in the output, from begin to end.
struct MemberSpan {
  std::string_view key;
  std::size_t begin, end;
};

// What putting members in order works in; kept from one text to the next, up to these.
constexpr std::size_t kKeptSpaceBytes = 64u << 10;
constexpr std::size_t kKeptMembers = 1024;
struct ReorderSpace {
  std::vector<MemberSpan> members;
  std::string copy;
};

// Checks text for the writer's form. Given `out`, it writes that form instead, with the
// members of each object put in the writer's order (text that departs in any other way
// than white space and member order still fails).
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}
  Scanner(std::string_view text, std::string& out, ReorderSpace& space) : s_(text), out_(&out), room_(&space) {}

  bool document() {
    skip_space();
    if (!value(0)) return false;
    skip_space();
    return i_ == s_.size();
  }
  bool saw_space() const { return space_; }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  void skip_space() {
    while (i_ < s_.size() && is_json_space(s_[i_])) {
      ++i_;
      space_ = true;
    }
  }

  bool value(int depth) {
    if (i_ >= s_.size()) return false;
    const std::size_t start = i_;
    bool ok = false;
    switch (s_[i_]) {
      case '{': return out_ ? reordered_object(depth + 1) : object(depth + 1);
      case '[': return array(depth + 1);
      case '"': ok = string(false, nullptr); break;
      case 't': ok = literal("true"); break;
      case 'f': ok = literal("false"); break;
      case 'n': ok = literal("null"); break;
      default: ok = number(); break;
    }
    if (ok && out_) out_->append(s_.substr(start, i_ - start));
    return ok;
  }

  // Members are written one after another without commas, then put in key order.
  bool reordered_object(int depth) {
    if (depth > kMaxJsonDepth) return false;
    std::string& out = *out_;
    auto& members = room_->members;
    const std::size_t base = members.size();
    const std::size_t body = out.size();
    bool sorted = true;
    ++i_;
    skip_space();
    if (!at('}')) {
      for (;;) {
        const std::size_t begin = out.size();
        std::string_view key;
        const std::size_t key_start = i_;
        if (!at('"') || !string(true, &key)) return false;
        out.append(s_.substr(key_start, i_ - key_start));
        if (members.size() > base && !(members.back().key < key)) sorted = false;
        skip_space();
        if (!at(':')) return false;
        ++i_;
        out += ':';
        skip_space();
        // Entries of nested objects come and go above this object's own.
        const std::size_t mine = members.size();
        if (!value(depth)) return false;
        members.resize(mine);
        members.push_back({key, begin, out.size()});
        skip_space();
        if (!at(',')) break;
        ++i_;
        skip_space();
      }
      if (!at('}')) return false;
    }
    ++i_;
    const auto first = members.begin() + static_cast<std::ptrdiff_t>(base);
    if (!sorted) {
      std::sort(first, members.end(), [](const MemberSpan& a, const MemberSpan& b) { return a.key < b.key; });
      // Equal keys collapse in the writer's value: the full parse decides.
      for (auto it = first + 1; it < members.end(); ++it) {
        if (it[-1].key == it->key) return false;
      }
    }
    std::string& copy = room_->copy;
    copy.assign(out, body, std::string::npos);
    out.resize(body);
    out += '{';
    for (auto it = first; it != members.end(); ++it) {
      if (it != first) out += ',';
      out.append(copy, it->begin - body, it->end - it->begin);
    }
    out += '}';
    members.resize(base);
    return true;
  }

  // An object or array: its opening bracket, members until close, and close itself.
  template <class Element>
  bool container(int depth, char close, Element element) {
    if (depth > kMaxJsonDepth) return false;
    put(s_[i_]);
    ++i_;
    skip_space();
    if (!at(close)) {
      for (;;) {
        if (!element()) return false;
        skip_space();
        if (!at(',')) break;
        put(',');
        ++i_;
        skip_space();
      }
      if (!at(close)) return false;
    }
    put(close);
    ++i_;
    return true;
  }

  void put(char c) {
    if (out_) *out_ += c;
  }

  bool object(int depth) {
    std::string_view previous;
    bool first = true;
    return container(depth, '}', [&] {
      std::string_view key;
      if (!at('"') || !string(true, &key)) return false;
      // The writer prints members in ascending byte order; equal keys would collapse.
      if (!first && !(previous < key)) return false;
      previous = key;
      first = false;
      skip_space();
      if (!at(':')) return false;
      ++i_;
      skip_space();
      return value(depth);
    });
  }

  bool array(int depth) {
    return container(depth, ']', [&] { return value(depth); });
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  static bool lower_hex(char c, int& v) {
    if (c >= '0' && c <= '9') {
      v = c - '0';
      return true;
    }
    if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
      return true;
    }
    return false;
  }

  // Only the escapes the writer itself prints; a key with any escape takes the full
  // parse, so keys compare as their raw bytes.
  bool escape() {
    if (i_ + 1 >= s_.size()) return false;
    switch (s_[i_ + 1]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': i_ += 2; return true;
      case 'u': {
        if (i_ + 6 > s_.size() || s_[i_ + 2] != '0' || s_[i_ + 3] != '0') return false;
        int hi = 0, lo = 0;
        if (!lower_hex(s_[i_ + 4], hi) || !lower_hex(s_[i_ + 5], lo)) return false;
        const int c = hi * 16 + lo;
        if (c >= 0x20 || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') return false;
        i_ += 6;
        return true;
      }
      default: return false;
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes.
  bool utf8() {
    char32_t code_point;
    const std::size_t length = utf8_char_length(s_, i_, code_point);
    i_ += length;
    return length != 0;
  }

  bool string(bool key, std::string_view* raw) {
    ++i_;
    const std::size_t start = i_;
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        if (raw) *raw = s_.substr(start, i_ - start);
        ++i_;
        return true;
      }
      if (c == '\\') {
        if (key || !escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++i_;
      } else if (!utf8()) {
        return false;
      }
    }
    return false;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const std::size_t start = i_;
    if (at('-')) ++i_;
    if (at('0')) {
      ++i_;
    } else if (i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9') {
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    } else {
      return false;
    }
    bool integer = true;
    if (at('.')) {
      integer = false;
      ++i_;
      if (i_ >= s_.size() || !digit(s_[i_])) return false;
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    if (at('e') || at('E')) {
      integer = false;
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (i_ >= s_.size() || !digit(s_[i_])) return false;
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    const std::string_view token = s_.substr(start, i_ - start);
    const char* first = token.data();
    const char* last = first + token.size();
    if (integer) {
      // "-0" reads as 0; integers past the 64-bit ranges read as floating point.
      if (token == "-0") return false;
      if (token[0] == '-') {
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        return ec == std::errc() && end == last;
      }
      std::uint64_t v = 0;
      const auto [end, ec] = std::from_chars(first, last, v);
      return ec == std::errc() && end == last;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && end == last && format_double(v) == token;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool space_ = false;
  std::string* out_ = nullptr;
  ReorderSpace* room_ = nullptr;
};

// Drops the white space between tokens; strings are copied as they stand.
void strip_space(std::string& text) {
  std::size_t out = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      text[out++] = c;
      if (c == '\\') {
        text[out++] = text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (is_json_space(c)) continue;
    if (c == '"') in_string = true;
    text[out++] = c;
  }
  text.resize(out);
}

}  // namespace

bool is_canonical_json(std::string_view text, bool& has_space) {
  Scanner scanner(text);
  const bool canonical = scanner.document();
  has_space = scanner.saw_space();
  return canonical;
}

bool make_compact_json(std::string& text) {
  bool has_space = false;
  if (is_canonical_json(text, has_space)) {
    if (has_space) strip_space(text);
    return true;
  }
  // Most often only the member order differs (a peer's own order): put right in one pass.
  // Per thread: every frame of a stream passes here, and this keeps it from allocating.
  thread_local ReorderSpace space;
  space.members.clear();
  std::string reordered;
  reordered.reserve(text.size());
  const bool done = Scanner(text, reordered, space).document();
  // A rare large text does not keep its room for good.
  if (space.copy.capacity() > kKeptSpaceBytes) std::string().swap(space.copy);
  if (space.members.capacity() > kKeptMembers) std::vector<MemberSpan>().swap(space.members);
  if (done) {
    text = std::move(reordered);
    return true;
  }
  auto parsed = parse_json(text);
  if (!parsed) return false;
  text = to_compact(*parsed);
  return true;
}

}  // namespace qm
