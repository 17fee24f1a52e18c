#pragma once
// The one HTTP/1.1 client every native peer uses. A client keeps its connections alive
// between requests (in caches of its own, never another client's) and may be used from
// any number of threads at once. Cookies are never stored here: every Set-Cookie that
// the request's own origin sends, on the way of redirects too, is handed to the caller,
// who decides what to keep. Another origin's cookies are that origin's: they are dropped.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/runtime.h"
#include "error.h"
#include "proxy_env.h"
#include "tls_roots.h"

namespace qm::net {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// First value of a header, names compared without regard to ASCII case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// True when every byte is a tab or lies in 0x20..0x7E.
bool is_visible_ascii(std::string_view text);

// False for a value that would break the header block (a byte below 0x20 other than a
// tab, or 0x7F). Bytes from 0x80 up are allowed.
bool is_valid_header_value(std::string_view value);

// An HTTP token (RFC 9110 tchar+): what a method or a header name must be.
bool is_http_token(std::string_view text);

// Limits on what goes out, well inside what libcurl itself takes (it drops a longer
// method or URL and refuses a request head over 1 MiB).
inline constexpr std::size_t kMaxMethodBytes = 64;
inline constexpr std::size_t kMaxUrlBytes = 64u << 10;
inline constexpr std::size_t kMaxHeaderValueBytes = 64u << 10;

// The root certificates a client trusts. The shipped program only ever uses builtin();
// tests pass roots of their own.
class TrustRoots {
 public:
  static TrustRoots builtin();
  static TrustRoots from_pem(std::string pem);
  std::string_view pem() const { return pem_ ? std::string_view(*pem_) : builtin_; }
  // The same roots, parsed once; null only when memory ran out. The built-in ones are
  // parsed on first need: this parses them, or waits for the parse under way.
  std::shared_ptr<const TrustStore> store() const { return pem_ ? store_ : TrustStore::builtin(); }
  // Starts parsing the built-in ones on a thread of their own, for a connection about to
  // need them.
  void prepare() const {
    if (!pem_) TrustStore::preload_builtin();
  }
  // Parsed, or the built-in set, which is checked where it is first needed.
  bool usable() const { return pem_ ? store_ != nullptr : !builtin_.empty(); }

 private:
  std::shared_ptr<const std::string> pem_;
  std::string_view builtin_;
  std::shared_ptr<const TrustStore> store_;
};

struct ClientOptions {
  // Whole exchange, redirects and body included.
  std::chrono::milliseconds timeout{20000};
  std::optional<std::chrono::milliseconds> connect_timeout;
  int max_redirects = 5;
  // Limits on what a peer may send.
  std::size_t max_body_bytes = 64u << 20;
  std::size_t max_header_bytes = 256u << 10;
  std::size_t max_header_count = 256;
};

// The final answer's status and headers, as a streaming request sees them first.
struct ResponseHead {
  int status = 0;
  Headers headers;
  std::vector<std::string> set_cookies;  // of the request's own origin on the way, in order
  std::string url;                       // the URL that gave the final answer
};

struct Response : ResponseHead {
  std::string body;
  // Set when the headers arrived but the body could not be read whole (a time-out, a
  // dropped connection, the size limit); body then holds what arrived.
  std::optional<std::string> body_error;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;  // sent in this order; nothing else but Host and the body's framing
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;          // overrides the client's
  std::optional<std::chrono::milliseconds> connect_timeout;  // overrides the client's
  std::optional<std::size_t> max_body_bytes;                 // overrides the client's

  // Streaming: when on_chunk is set the body is not collected; on_head sees the final
  // answer's head before any chunk. Returning false from either ends the exchange.
  std::function<bool(const ResponseHead&)> on_head;
  std::function<bool(std::string_view)> on_chunk;
  // Aborts the exchange when cancelled (noticed within about a second while idle).
  std::shared_ptr<CancelToken> cancel;
};

// Sets up, ahead of a request that is about to come (a sign-in form on view), what the
// process's first request would otherwise set up on its way: libcurl is loaded here and
// the built-in roots start parsing on a thread of their own. A failure is only reported:
// the request itself fails with it again.
Status prepare_first_request();

class Client {
 public:
  // Builds no connection state yet: libcurl is loaded by the first send, which fails with
  // the reason when it cannot be.
  static Result<std::shared_ptr<Client>> create(ClientOptions options, TrustRoots roots = TrustRoots::builtin());
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // An answer of any status is a value; only "no answer" is an error. The error's text
  // never carries header values, cookies or credentials.
  Result<Response, Error> send(const Request& request) const;

  const ClientOptions& options() const { return options_; }

 private:
  struct Share;
  Client(ClientOptions options, TrustRoots roots, ProxySettings proxies);
  ClientOptions options_;
  TrustRoots roots_;
  ProxySettings proxies_;
  std::unique_ptr<Share> share_;
};

}  // namespace qm::net
