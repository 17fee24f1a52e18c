/*
 * Cuts, rewrites, parses and encodes URL text at two levels. split_url and the functions built on
 * it only look for delimiters, so text that would not parse still goes through them. parse_url
 * hands the text to Boost.URL and returns a Url that owns its strings, or an error. Returned views
 * are valid only as long as the text they were cut from.
 */
#include "url.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <charconv>

#include "base/unicode.h"

namespace qm::net {
namespace {

namespace urls = boost::urls;

constexpr urls::grammar::lut_chars kComponentKeep = urls::unreserved_chars + urls::grammar::lut_chars('*');

// What a path keeps as written: visible ASCII but the characters a URL may never carry.
constexpr urls::grammar::lut_chars kPathKeep([](char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // '%' passes, so an escape already in the path stays as it is ("%20" does not become "%2520").
  // '?' and '#' pass too, which is why append_path cuts the fragment off before encoding.
  return c > 0x20 && c < 0x7F && std::string_view("\"<>\\^`{|}").find(ch) == std::string_view::npos;
});

}  // namespace

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::string normalise_typed_url(std::string_view text) { return without_trailing_slashes(trim_white_space(text)); }

std::string_view UrlSplit::head() const {
  // Runs from the first byte of scheme to the last of authority, so both views must point into the
  // same text, as split_url makes them.
  return std::string_view(scheme.data(), static_cast<std::size_t>(authority.data() + authority.size() - scheme.data()));
}

std::optional<UrlSplit> split_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const auto authority_start = scheme_end + 3;
  const auto authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
  return UrlSplit{url.substr(0, scheme_end), url.substr(authority_start, authority_end - authority_start),
                  url.substr(authority_end)};
}

std::optional<std::string> scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // No "://" is needed, so "localhost:8080" gives "localhost".
  return ascii_lower(url.substr(0, colon));
}

bool has_http_prefix(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::string without_userinfo(std::string_view url) {
  const auto split = split_url(url);
  if (!split) return std::string(url);
  // The last '@' ends the userinfo, so "u:p@x@h" leaves "h"; an '@' in the path lies outside the
  // authority and stays.
  const auto at = split->authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, split->scheme.size() + 3));
  out += split->authority.substr(at + 1);
  out += split->tail;
  return out;
}

std::string websocket_url(std::string_view url) {
  const auto split = split_url(url);
  if (!split) return "ws://" + std::string(url);
  const bool tls = ascii_lower(split->scheme) == "https";
  return (tls ? "wss://" : "ws://") + std::string(url.substr(split->scheme.size() + 3));
}

std::optional<unsigned> port_number(std::string_view digits) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first non-digit, so the end check refuses "80x"; 65536 fits an
  // unsigned and needs the range check. Zero passes: a caller that cannot use it must refuse it.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 65535) {
    return std::nullopt;
  }
  return value;
}

std::optional<HostPort> split_host_port(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return HostPort{text.substr(0, colon), text.substr(colon + 1)};
}

Result<Url> parse_url(std::string_view text) {
  auto parsed = urls::parse_uri(text);
  if (!parsed) return fail(parsed.error().message());
  const auto& u = *parsed;
  // Boost.URL 1.81 ends a port or host at the first byte it cannot take and reads the
  // rest as a path ("http://h:8x/" as port 8, path "x/"); after an authority a path must
  // begin with "/", so that text is left over.
  if (u.has_authority() && !u.encoded_path().empty() && !u.encoded_path().starts_with('/')) return fail("leftover");
  Url out;
  out.scheme = ascii_lower(u.scheme());
  out.has_authority = u.has_authority();
  out.has_credentials = u.has_userinfo() && (!u.encoded_user().empty() || !u.encoded_password().empty());
  out.has_fragment = u.has_fragment();
  switch (u.host_type()) {
    case urls::host_type::ipv6:
      out.host_kind = HostKind::ipv6;
      out.host = u.host_ipv6_address().to_string();
      break;
    case urls::host_type::ipv4:
      out.host_kind = HostKind::ipv4;
      out.host = u.host_ipv4_address().to_string();
      break;
    case urls::host_type::ipvfuture:
      out.host_kind = HostKind::future;
      out.host = u.host();
      break;
    default: out.host = u.host(); break;
  }
  out.encoded_host = std::string(u.encoded_host());
  if (u.has_port() && !u.port().empty()) out.port = std::string(u.port());
  out.host_and_port = std::string(u.encoded_host_and_port());
  if (!out.host_and_port.empty() && out.host_and_port.back() == ':') out.host_and_port.pop_back();
  out.resource = u.encoded_path().empty() ? "/" : std::string(u.encoded_path());
  if (u.has_query()) out.resource += "?" + std::string(u.encoded_query());
  return out;
}

std::string percent_encode_component(std::string_view text) { return urls::encode(text, kComponentKeep); }

namespace {

// "." or ".." with each dot written as "." or "%2e" (any case).
bool is_dot_segment(std::string_view segment) {
  int dots = 0;
  while (!segment.empty()) {
    if (segment.front() == '.') {
      segment.remove_prefix(1);
    } else if (segment.size() >= 3 && segment[0] == '%' && segment[1] == '2' && (segment[2] == 'e' || segment[2] == 'E')) {
      segment.remove_prefix(3);
    } else {
      return false;
    }
    // A third dot makes an ordinary name: "..." is false, ".%2E" is true.
    if (++dots > 2) return false;
  }
  return dots > 0;
}

}  // namespace

bool has_dot_segment(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  while (true) {
    const auto slash = path.find('/');
    // At the last segment slash is npos and substr takes the rest, so that segment is tested too
    // before the loop ends.
    if (is_dot_segment(path.substr(0, slash))) return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

std::string append_path(std::string_view base, std::string_view path) {
  return std::string(base) + urls::encode(path.substr(0, path.find('#')), kPathKeep);
}

}  // namespace qm::net
