// The URL rules the clients share, on ordinary and odd inputs.
#include "net/url.h"

#include <gtest/gtest.h>

namespace qm::net {
namespace {

// The scheme is lowered, while the host keeps its case. host is the decoded or normalised form,
// and host_and_port keeps the spelling of the URL: "[0:0::1]" gives the host "::1" but stays
// "[0:0::1]" there, and "a%41b" gives "aAb".
TEST(NetUrl, ParsesWhatTheClientsNeed) {
  struct Case {
    const char* text;
    const char* scheme;
    HostKind kind;
    const char* host;
    // The port stays text and its range is not checked here: "65536" parses, and port_number is
    // what refuses it. A colon with nothing after it counts as no port and is left out of
    // host_and_port.
    std::optional<std::string> port;
    const char* host_and_port;
    const char* resource;
    bool credentials;
    bool fragment;
  };
  const Case cases[] = {
      {"ws://h/x", "ws", HostKind::name, "h", std::nullopt, "h", "/x", false, false},
      {"HTTPS://GW.local:8443", "https", HostKind::name, "GW.local", "8443", "GW.local:8443", "/", false, false},
      {"http://[::1]:8080/a?b=1", "http", HostKind::ipv6, "::1", "8080", "[::1]:8080", "/a?b=1", false, false},
      {"http://[0:0::1]/", "http", HostKind::ipv6, "::1", std::nullopt, "[0:0::1]", "/", false, false},
      {"http://127.0.0.1:/p", "http", HostKind::ipv4, "127.0.0.1", std::nullopt, "127.0.0.1", "/p", false, false},
      {"http://u:pw@h:0/", "http", HostKind::name, "h", "0", "h:0", "/", true, false},
      {"http://:pw@h/", "http", HostKind::name, "h", std::nullopt, "h", "/", true, false},
      {"http://@h/", "http", HostKind::name, "h", std::nullopt, "h", "/", false, false},
      {"http://h:65536//", "http", HostKind::name, "h", "65536", "h:65536", "//", false, false},
      {"http://h/a?q#frag", "http", HostKind::name, "h", std::nullopt, "h", "/a?q", false, true},
      {"http://h?", "http", HostKind::name, "h", std::nullopt, "h", "/?", false, false},
      {"http://a%41b/", "http", HostKind::name, "aAb", std::nullopt, "a%41b", "/", false, false},
      {"http://[v1.x]/", "http", HostKind::future, "[v1.x]", std::nullopt, "[v1.x]", "/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto u = parse_url(c.text);
    ASSERT_TRUE(u) << u.error();
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_TRUE(u->has_authority);
    EXPECT_EQ(u->host_kind, c.kind);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->host_and_port, c.host_and_port);
    EXPECT_EQ(u->resource, c.resource);
    EXPECT_EQ(u->has_credentials, c.credentials);
    EXPECT_EQ(u->has_fragment, c.fragment);
  }
  const std::pair<const char*, const char*> bad[] = {
      {"", "mismatch"},
      {"no scheme", "mismatch"},
      {"http://h x/", "leftover"},
      {"http://[::1/", "mismatch"},
      {"http://h:8x/", "leftover"},
      {"http://a@b@h/", "leftover"},
  };
  for (const auto& [text, why] : bad) EXPECT_EQ(parse_url(text).error(), why) << text;
  // A URL without an authority parses without an error, so a caller that needs a host has to check
  // has_authority too.
  EXPECT_FALSE(parse_url("mailto:x@y")->has_authority);
}

// Only digits are taken, up to 65535, and leading zeros do no harm. Signs, spaces and values too
// large for the type give nullopt; zero is a valid result, so test the optional and not the
// number.
TEST(NetUrl, PortNumbers) {
  const std::pair<const char*, std::optional<unsigned>> cases[] = {
      {"0", 0u},
      {"80", 80u},
      {"080", 80u},
      {"65535", 65535u},
      {"65536", std::nullopt},
      {"99999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"8 ", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(port_number(text), want) << text;
}

TEST(NetUrl, LooseRulesForTextThatNeedNotParse) {
  struct Case {
    const char* url;
    const char* without_userinfo;
    const char* websocket;
  };
  const Case cases[] = {
      {"https://user:pw@h.example:8443/api?x=1", "https://h.example:8443/api?x=1", "wss://user:pw@h.example:8443/api?x=1"},
      {"HTTPS://h/p@x", "HTTPS://h/p@x", "wss://h/p@x"},
      {"http://a@b@h/", "http://h/", "ws://a@b@h/"},
      {"http://u@h?q@r", "http://h?q@r", "ws://u@h?q@r"},
      {"ftp://h", "ftp://h", "ws://h"},
      {"h:8080/x", "h:8080/x", "ws://h:8080/x"},
      {"not a url", "not a url", "ws://not a url"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_userinfo(c.url), c.without_userinfo) << c.url;
    EXPECT_EQ(websocket_url(c.url), c.websocket) << c.url;
  }

  const auto split = split_url("http://h:1/a?b#c");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->scheme, "http");
  EXPECT_EQ(split->authority, "h:1");
  EXPECT_EQ(split->tail, "/a?b#c");
  EXPECT_EQ(split->head(), "http://h:1");
  // The tail stays empty here, where parse_url would give the resource "/".
  EXPECT_EQ(split_url("http://h")->tail, "");
  EXPECT_FALSE(split_url("http:/h"));

  EXPECT_EQ(scheme_of("MailTo:x"), "mailto");
  EXPECT_EQ(scheme_of("x"), std::nullopt);
  EXPECT_TRUE(has_http_prefix("https://h"));
  // This prefix test is case-sensitive, unlike scheme_of, which lowers what it finds.
  EXPECT_FALSE(has_http_prefix("HTTP://h"));
  EXPECT_FALSE(has_http_prefix("http:/h"));

  const auto hp = split_host_port("[::1]:443");
  ASSERT_TRUE(hp);
  // The host keeps its brackets here, while parse_url's host for an IPv6 address has none.
  EXPECT_EQ(hp->host, "[::1]");
  EXPECT_EQ(hp->port, "443");
  // A colon with no digits gives an empty port; without any colon, as below, there is no result at
  // all.
  EXPECT_EQ(split_host_port("h:")->port, "");
  EXPECT_FALSE(split_host_port("h"));
}

TEST(NetUrl, TypedTextAndJoining) {
  // The ends hold a no-break space and an ideographic space, so trimming must go beyond ASCII. It
  // also has to come before the slashes are cut, or they would not be last.
  EXPECT_EQ(normalise_typed_url("\xC2\xA0 http://h:1/// \xE3\x80\x80"), "http://h:1");
  EXPECT_EQ(normalise_typed_url(" / "), "");
  EXPECT_EQ(without_trailing_slashes("http://h/a//"), "http://h/a");
  EXPECT_EQ(without_trailing_slashes(" /"), " ");

  // An existing "%41" is kept, so text that is already escaped is not escaped twice.
  EXPECT_EQ(append_path("http://h", "/a b/%41?q={x}|\"\\^`<>"), "http://h/a%20b/%41?q=%7Bx%7D%7C%22%5C%5E%60%3C%3E");
  // The fragment "#x" is dropped, while control and non-ASCII bytes are escaped one by one.
  EXPECT_EQ(append_path("http://h", std::string_view("/\x01\x7F\xFF#x", 6)), "http://h/%01%7F%FF");
  EXPECT_EQ(append_path("http://h", ""), "http://h");

  EXPECT_EQ(percent_encode_component("AZaz09-._~*"), "AZaz09-._~*");
  // Here "%" itself becomes "%25", unlike in append_path. The explicit length of 4 is needed
  // because the text begins with a NUL, where a plain literal would end.
  EXPECT_EQ(percent_encode_component(std::string_view("\0 %\xFF", 4)), "%00%20%25%FF");
}

}  // namespace
}  // namespace qm::net
