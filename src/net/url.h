#pragma once
// URL rules every client shares: typed text, the scheme and authority split, strict
// parsing on Boost.URL, ports, and joining a base with a path or a query value.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::net {

// Removes every trailing "/".
std::string without_trailing_slashes(std::string_view text);

// A URL as the user typed it: Unicode White_Space trimmed at both ends, then every
// trailing "/" removed.
std::string normalise_typed_url(std::string_view text);

// "scheme://authority" and what follows it, cut at the first "://" and then at the first
// of "/?#". For text that is rewritten or shown without having to parse.
struct UrlSplit {
  std::string_view scheme;        // as written, before "://"
  std::string_view authority;     // userinfo, host and port as written
  std::string_view tail;          // path, query and fragment as written
  std::string_view head() const;  // scheme "://" authority, a prefix of the text
};
std::optional<UrlSplit> split_url(std::string_view url);

// The text before the first ':', lower-cased (ASCII); none without a ':'.
std::optional<std::string> scheme_of(std::string_view url);

// Begins with "http://" or "https://" exactly as written (lower case).
bool has_http_prefix(std::string_view url);

// The URL with any userinfo ("user:password@") taken out of its authority; text without
// "://" stays as it is.
std::string without_userinfo(std::string_view url);

// The WebSocket URL of a web URL: "https" in any case becomes "wss", every other scheme
// "ws"; text without "://" is taken as what follows it.
std::string websocket_url(std::string_view url);

// A port written as decimal digits (leading zeros allowed) that fits 0-65535.
std::optional<unsigned> port_number(std::string_view digits);

// "host:port" cut at the last ':'; a bracketed IPv6 host keeps its brackets.
struct HostPort {
  std::string_view host;
  std::string_view port;
};
std::optional<HostPort> split_host_port(std::string_view text);

enum class HostKind { name, ipv4, ipv6, future };

// An absolute URL parsed strictly (RFC 3986).
struct Url {
  std::string scheme;  // lower case
  bool has_authority = false;
  bool has_credentials = false;  // a non-empty user or password
  bool has_fragment = false;
  HostKind host_kind = HostKind::name;
  std::string host;                 // decoded; IPv4 and IPv6 in their usual form, IPv6 unbracketed
  std::string encoded_host;         // as written
  std::optional<std::string> port;  // as written; none when absent or empty
  std::string host_and_port;        // as written, without the ':' of an empty port
  std::string resource;             // path (at least "/") and query, as written
};
// The error is the parser's own message.
Result<Url> parse_url(std::string_view text);

// Every byte but A-Z a-z 0-9 - . _ ~ * as %XX (upper-case hex).
std::string percent_encode_component(std::string_view text);

// True when a segment of the path (the part before any '?' or '#') is "." or "..",
// written plain or percent-encoded: such a path names a place above the one it starts at.
bool has_dot_segment(std::string_view path);

// The base followed by a path as given: cut at '#', and controls, space, non-ASCII bytes
// and "<>\^`{|} percent-encoded; everything else (query included) is kept.
std::string append_path(std::string_view base, std::string_view path);

}  // namespace qm::net
