#include "http_client.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <span>
#include <utility>

#include "base/unicode.h"
#include "curl_library.h"
#include "handle_stock.h"
#include "ows.h"
#include "share_lock.h"
#include "tls_roots.h"
#include "transfer_driver.h"

namespace qm::net {
namespace {

using Clock = std::chrono::steady_clock;

// Looked up for every byte of every header name a request sends.
constexpr auto kTchars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  }
  return table;
}();

bool is_tchar(unsigned char c) { return kTchars[c]; }

// The first header of that name, without copying its value.
const Header* header_named(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (ascii_iequals(h.name, name)) return &h;
  }
  return nullptr;
}

bool is_redirect_status(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

struct Origin {
  std::string scheme, host;
  std::uint16_t port = 0;
  bool operator==(const Origin&) const = default;
};

struct UrlDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURLU* u) const { curl->url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

UrlHandle new_url(const CurlLibrary& curl) { return UrlHandle(curl.url(), UrlDeleter{&curl}); }

std::string url_part(const CurlLibrary& curl, CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl.url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return {};
  std::string text(out);
  curl.free(out);
  return text;
}

Result<Origin> parse_origin(const CurlLibrary& curl, const std::string& url) {
  UrlHandle u = new_url(curl);
  if (!u || curl.url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return fail("invalid URL");
  Origin o;
  o.scheme = ascii_lower(url_part(curl, u.get(), CURLUPART_SCHEME));
  o.host = ascii_lower(url_part(curl, u.get(), CURLUPART_HOST));
  if (o.host.empty()) return fail("invalid URL: no host");
  const std::string port = url_part(curl, u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  o.port = static_cast<std::uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
  return o;
}

// Parsed the way curl itself will read the URL, so the two never disagree. A thread
// mostly sends to the same few URLs in a row, and parsing one costs as much as setting
// up the rest of the request: the last one parsed on this thread is kept.
Result<Origin> origin_of(const CurlLibrary& curl, const std::string& url) {
  struct Parsed {
    std::string url;
    Origin origin;
  };
  thread_local std::optional<Parsed> last;
  if (last && last->url == url) return last->origin;
  auto origin = parse_origin(curl, url);
  if (origin) last = Parsed{url, *origin};
  return origin;
}

// Where a Location header points, resolved against the URL that answered.
Result<std::string> resolve_location(const CurlLibrary& curl, const std::string& base, const std::string& location) {
  UrlHandle u = new_url(curl);
  if (!u || curl.url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl.url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return fail("redirect to an invalid location");
  }
  if (curl.url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) return fail("redirect to an invalid location");
  std::string out = url_part(curl, u.get(), CURLUPART_URL);
  if (out.empty()) return fail("redirect to an invalid location");
  return out;
}

// One exchange with one URL: what curl's callbacks collect.
struct Hop {
  const Request* request = nullptr;
  const ClientOptions* options = nullptr;
  std::size_t max_body = 0;
  const std::vector<std::string>* cookies_so_far = nullptr;
  const std::string* url = nullptr;
  bool own_origin = true;  // the request's own origin answers: its cookies count

  int status = 0;
  Headers headers;
  std::size_t header_bytes = 0;
  bool head_done = false;
  bool redirect = false;
  bool caller_stopped = false;
  std::string body;
  std::optional<Error> local_error;

  bool streaming() const { return static_cast<bool>(request->on_chunk); }
};

std::vector<std::string> set_cookies_of(const Headers& headers) {
  std::vector<std::string> out;
  for (const auto& h : headers) {
    if (ascii_iequals(h.name, "set-cookie")) out.push_back(h.value);
  }
  return out;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  hop.header_bytes += n;
  if (hop.header_bytes > hop.options->max_header_bytes) {
    hop.local_error = Error{ErrorCode::too_large, Step::receive,
                            "response headers are larger than " + std::to_string(hop.options->max_header_bytes) + " bytes"};
    return 0;
  }
  // Past the final head only a chunked body's trailers arrive here: they set nothing.
  if (hop.head_done) return n;
  if (line.starts_with("HTTP/")) {
    // A new header block: an interim 1xx answer is replaced by what follows it.
    hop.headers.clear();
    hop.status = 0;
    const auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      int code = 0;
      for (std::size_t i = sp + 1; i < line.size() && i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        code = code * 10 + (line[i] - '0');
      }
      hop.status = code;
    }
    return n;
  }
  if (trim_ows_and_line_end(line).empty()) {
    if (hop.status >= 200) {
      hop.head_done = true;
      hop.redirect = is_redirect_status(hop.status) && header_named(hop.headers, "location") != nullptr;
      if (!hop.redirect && hop.request->on_head) {
        ResponseHead head;
        head.status = hop.status;
        head.headers = hop.headers;
        head.set_cookies = *hop.cookies_so_far;
        if (hop.own_origin) {
          for (auto& c : set_cookies_of(hop.headers)) head.set_cookies.push_back(std::move(c));
        }
        head.url = *hop.url;
        if (!hop.request->on_head(head)) {
          hop.caller_stopped = true;
          return 0;
        }
      }
    }
    return n;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !hop.headers.empty()) {
    hop.headers.back().value += ' ';
    hop.headers.back().value += trim_ows_and_line_end(line);
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  if (hop.headers.size() >= hop.options->max_header_count) {
    hop.local_error = Error{ErrorCode::too_large, Step::receive,
                            "response has more than " + std::to_string(hop.options->max_header_count) + " headers"};
    return 0;
  }
  hop.headers.push_back(
      {std::string(trim_ows_and_line_end(line.substr(0, colon))), std::string(trim_ows_and_line_end(line.substr(colon + 1)))});
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t n = size * count;
  if (hop.redirect) return n;  // a redirect's own body is not wanted
  if (hop.streaming()) {
    if (!hop.request->on_chunk(std::string_view(data, n))) {
      hop.caller_stopped = true;
      return 0;
    }
    return n;
  }
  if (hop.body.size() + n > hop.max_body) {
    hop.local_error =
        Error{ErrorCode::too_large, Step::receive, "response body is larger than " + std::to_string(hop.max_body) + " bytes"};
    return 0;
  }
  hop.body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& hop = *static_cast<Hop*>(user);
  if (hop.request->cancel && hop.request->cancel->cancelled()) {
    hop.local_error = Error{ErrorCode::cancelled, Step::receive, "request cancelled"};
    return 1;
  }
  return 0;
}

// Kept-alive connections a client holds before it closes the least recently used.
constexpr long kMaxIdleConnections = 32;
// Threads whose next handle a client makes ahead.
constexpr std::size_t kMaxStockThreads = 16;

struct EasyDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURL* h) const { curl->easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct Transfer;
using Stock = HandleStock<EasyHandle, std::unique_ptr<Transfer>>;

CURLcode install_roots(CURL*, void* ssl_ctx, void* roots) {
  const std::shared_ptr<const TrustStore> store = static_cast<const TrustRoots*>(roots)->store();
  // No roots (memory ran out while parsing them) trust no server.
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  store->install(static_cast<SSL_CTX*>(ssl_ctx));
  return CURLE_OK;
}

// The request's header lines as libcurl reads them, laid out in one array of nodes and
// one buffer of text rather than two allocations a line through curl_slist_append:
// libcurl only walks the list while the transfer runs, it never keeps or frees it.
class HeaderLines {
 public:
  void build(const Headers& headers, bool posts_fields);
  curl_slist* list() { return nodes_.empty() ? nullptr : nodes_.data(); }

 private:
  std::string text_;
  std::vector<curl_slist> nodes_;
};

// Headers libcurl adds of its own accord unless told to send them empty: Accept to every
// request, the other two to one whose body it sends as fields. (It adds User-Agent and
// Accept-Encoding only for options never set here.) Each line costs a look through the
// list for every header libcurl checks for, so only these go in.
constexpr std::string_view kUnasked[] = {"Accept", "Expect", "Content-Type"};

void HeaderLines::build(const Headers& headers, bool posts_fields) {
  const std::span<const std::string_view> unasked(kUnasked, posts_fields ? std::size(kUnasked) : 1);
  std::size_t bytes = 0, lines = headers.size();
  for (const auto& hd : headers) bytes += hd.name.size() + hd.value.size() + 3;
  for (const auto name : unasked) bytes += name.size() + 2;
  lines += unasked.size();
  // Reserved whole up front, so the text never moves while the nodes point into it.
  text_.reserve(bytes);
  nodes_.reserve(lines);
  const auto add = [&](std::string_view name, std::string_view separator, std::string_view value) {
    nodes_.push_back({text_.data() + text_.size(), nullptr});
    text_.append(name).append(separator).append(value).push_back('\0');
  };
  for (const auto& hd : headers) add(hd.name, hd.value.empty() ? ";" : ": ", hd.value);
  // Nothing goes out that the caller did not ask for.
  for (const auto name : unasked) {
    if (header_named(headers, name) == nullptr) add(name, ":", {});
  }
  for (std::size_t i = 1; i < nodes_.size(); ++i) nodes_[i - 1].next = &nodes_[i];
}

// Sets a handle's options and keeps the first one libcurl refused: the transfer must not
// run then, since a refused option sends something else than asked (a dropped method
// goes out as GET).
class Options {
 public:
  Options(const CurlLibrary& curl, CURL* handle) : curl_(curl), handle_(handle) {}

  template <typename T>
  void set(CURLoption option, T value) {
    if (refused_code_ != CURLE_OK) return;
    if (const CURLcode rc = curl_.easy_setopt(handle_, option, value); rc != CURLE_OK) {
      refused_option_ = option;
      refused_code_ = rc;
    }
  }

  std::optional<Error> error() const {
    if (refused_code_ == CURLE_OK) return std::nullopt;
    const curl_easyoption* known = curl_.easy_option_by_id(refused_option_);
    const std::string name = known != nullptr && known->name != nullptr ? known->name : std::to_string(refused_option_);
    return Error{ErrorCode::internal, Step::build, "libcurl refused option " + name + ": " + curl_.easy_strerror(refused_code_)};
  }

 private:
  const CurlLibrary& curl_;
  CURL* handle_;
  CURLoption refused_option_{};
  CURLcode refused_code_ = CURLE_OK;
};

bool request_went_out(const CurlLibrary& curl, CURL* h) {
  long sent = 0;
  return curl.easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0;
}

// The kind and step of a transfer that libcurl ended.
std::pair<ErrorCode, Step> kind_of(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return {ErrorCode::unreachable, Step::resolve};
    case CURLE_COULDNT_CONNECT: return {ErrorCode::unreachable, Step::connect};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return {ErrorCode::tls, Step::tls};
    case CURLE_SEND_ERROR: return {ErrorCode::unreachable, Step::send};
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return {ErrorCode::unreachable, Step::receive};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING: return {ErrorCode::protocol, Step::receive};
    case CURLE_TOO_MANY_REDIRECTS: return {ErrorCode::redirect, Step::redirect};
    case CURLE_ABORTED_BY_CALLBACK: return {ErrorCode::cancelled, Step::receive};
    case CURLE_OUT_OF_MEMORY: return {ErrorCode::internal, Step::build};
    default: return {ErrorCode::internal, Step::receive};
  }
}

}  // namespace

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  if (const Header* found = header_named(headers, name)) return found->value;
  return std::nullopt;
}

bool is_visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

bool is_http_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

TrustRoots TrustRoots::builtin() {
  TrustRoots roots;
  roots.builtin_ = std::string_view(reinterpret_cast<const char*>(embedded::kCaBundle), embedded::kCaBundleSize);
  return roots;
}

TrustRoots TrustRoots::from_pem(std::string pem) {
  TrustRoots roots;
  roots.pem_ = std::make_shared<const std::string>(std::move(pem));
  if (auto store = TrustStore::from_pem(*roots.pem_)) roots.store_ = std::move(*store);
  return roots;
}

struct ShareDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURLSH* h) const { curl->share_cleanup(h); }
};

// What the client's transfers share: resolved names and TLS sessions through the share
// handle, kept-alive connections through the multi handles of the driver. Each transfer
// gets an easy handle of its own, since one reused across transfers carries state of the
// last answer into the next. Made on the first request, which loads libcurl: clients are
// built at start-up, and most sessions make their first request much later, if ever.
struct Client::Share {
  ShareLock locks[CURL_LOCK_DATA_LAST];
  std::mutex opening;
  std::atomic<CURLSH*> ready{nullptr};
  const CurlLibrary* curl = nullptr;
  std::unique_ptr<CURLSH, ShareDeleter> handle;
  // After the handle, so its connections are closed first.
  TransferDriver transfers{kMaxIdleConnections};
  // After the handle, so every easy handle that uses it is gone before it.
  Stock stock{kMaxStockThreads};

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) { static_cast<Share*>(user)->locks[data].lock(); }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->locks[data].unlock(); }

  bool set_up(const CurlLibrary& library) {
    handle = std::unique_ptr<CURLSH, ShareDeleter>(library.share_init(), ShareDeleter{&library});
    CURLSH* h = handle.get();
    if (h == nullptr) return false;
    return library.share_setopt(h, CURLSHOPT_LOCKFUNC, &Share::lock) == CURLSHE_OK &&
           library.share_setopt(h, CURLSHOPT_UNLOCKFUNC, &Share::unlock) == CURLSHE_OK &&
           library.share_setopt(h, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
           library.share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
           library.share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  }

  // The share handle, made by the first request; one that failed is tried again by the next.
  Result<CURLSH*, Error> open() {
    if (CURLSH* h = ready.load(std::memory_order_acquire)) return h;
    const std::lock_guard lock(opening);
    if (CURLSH* h = ready.load(std::memory_order_relaxed)) return h;
    auto library = curl_library();
    if (!library) return std::unexpected(Error{ErrorCode::internal, Step::build, library.error()});
    if (!set_up(**library)) {
      handle.reset();
      return std::unexpected(Error{ErrorCode::internal, Step::build, "cannot create a curl handle"});
    }
    curl = *library;
    ready.store(handle.get(), std::memory_order_release);
    return handle.get();
  }
};

Status prepare_first_request() {
  TrustStore::preload_builtin();
  if (auto library = curl_library(); !library) return fail(library.error());
  return {};
}

Result<std::shared_ptr<Client>> Client::create(ClientOptions options, TrustRoots roots) {
  if (roots.pem().empty() || !roots.usable()) return fail("no root certificates");
  return std::shared_ptr<Client>(new Client(std::move(options), std::move(roots), proxies_from_environment()));
}

namespace {

std::unexpected<Error> failure(ErrorCode code, Step step, std::string text) {
  return std::unexpected(Error{code, step, std::move(text)});
}

std::string longer_than(std::size_t limit) { return " is longer than " + std::to_string(limit) + " bytes"; }

std::string timed_out_text(std::chrono::milliseconds total) {
  return "operation timed out after " + std::to_string(total.count()) + " milliseconds";
}

// What the client's transfers draw on, the same for every hop.
struct Connection {
  const CurlLibrary& curl;
  CURLSH* share;
  TransferDriver& transfers;
  Stock& stock;
  const TrustRoots& roots;
  const ProxySettings& proxies;
};

// The request as it stands after the redirects so far, and what the earlier hops gave.
struct Exchange {
  Exchange(const Request& request, const ClientOptions& options)
      : request(request),
        total(request.timeout.value_or(options.timeout)),
        connect_timeout(request.connect_timeout ? request.connect_timeout : options.connect_timeout),
        max_body(request.max_body_bytes.value_or(options.max_body_bytes)) {}

  const Request& request;
  const Clock::time_point started = Clock::now();
  const std::chrono::milliseconds total;
  const std::optional<std::chrono::milliseconds> connect_timeout;
  const std::size_t max_body;

  // What the next hop sends: the caller's own request until a redirect changes it, so a
  // request that is not redirected is never copied.
  std::optional<Request> redirected;
  const Request& next() const { return redirected ? *redirected : request; }
  Request& redirect() {
    if (!redirected) redirected = request;
    return *redirected;
  }

  std::vector<std::string> cookies;
  std::optional<Origin> own_origin;
  int redirects = 0;
};

// One hop's transfer: a fresh easy handle and everything its options point at, so it
// stays in place from the first option until the handle is gone.
struct Transfer {
  Transfer(const Exchange& exchange, const ClientOptions& options, const Origin& origin) {
    hop.request = &exchange.request;
    hop.options = &options;
    hop.max_body = exchange.max_body;
    hop.cookies_so_far = &exchange.cookies;
    hop.url = &exchange.next().url;
    hop.own_origin = origin == *exchange.own_origin;
    // Room for a usual answer's head, which would otherwise grow it several times.
    hop.headers.reserve(16);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // What the answer left here, which a retired transfer must not hold on to.
  void drop_results() {
    Headers().swap(hop.headers);
    std::string().swap(hop.body);
  }

  Hop hop;
  HeaderLines header_lines;
  char errbuf[CURL_ERROR_SIZE] = {0};
  EasyHandle easy;  // last, so it goes first
};

// Gives the hop's transfer to the stock on every way out of the hop: its handle, and all
// it points at, are then closed while this thread's next transfer waits for its peer.
struct Retire {
  Retire(Stock& stock, std::unique_ptr<Transfer>& transfer) : stock(stock), transfer(transfer) {}
  Retire(const Retire&) = delete;
  Retire& operator=(const Retire&) = delete;
  ~Retire() {
    transfer->drop_results();
    stock.retire(std::move(transfer));
  }

  Stock& stock;
  std::unique_ptr<Transfer>& transfer;
};

// Checks what the caller asked for before anything goes out.
std::optional<Error> check_request(const Request& request) {
  for (const auto& h : request.headers) {
    if (!is_http_token(h.name)) return Error{ErrorCode::invalid_request, Step::build, "invalid header name"};
    if (!is_valid_header_value(h.value))
      return Error{ErrorCode::invalid_request, Step::build, "invalid value for header " + h.name};
    if (h.value.size() > kMaxHeaderValueBytes) {
      return Error{ErrorCode::invalid_request, Step::build, "value of header " + h.name + longer_than(kMaxHeaderValueBytes)};
    }
  }
  if (request.method.size() > kMaxMethodBytes) {
    return Error{ErrorCode::invalid_request, Step::build, "HTTP method" + longer_than(kMaxMethodBytes)};
  }
  if (!is_http_token(request.method)) return Error{ErrorCode::invalid_request, Step::build, "invalid HTTP method"};
  return std::nullopt;
}

// The origin of the URL the next hop goes to; the first hop's becomes the request's own.
Result<Origin, Error> check_hop(const CurlLibrary& curl, Exchange& exchange) {
  const std::string& url = exchange.next().url;
  if (exchange.request.cancel && exchange.request.cancel->cancelled()) {
    return failure(ErrorCode::cancelled, Step::build, "request cancelled");
  }
  if (url.size() > kMaxUrlBytes) return failure(ErrorCode::invalid_url, Step::build, "URL" + longer_than(kMaxUrlBytes));
  if (!std::all_of(url.begin(), url.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b != 0x7F;
      })) {
    return failure(ErrorCode::invalid_url, Step::build, "invalid URL");
  }
  auto origin = origin_of(curl, url);
  if (!origin) return failure(ErrorCode::invalid_url, Step::build, origin.error());
  if (origin->scheme != "http" && origin->scheme != "https") {
    return failure(ErrorCode::invalid_url, Step::build, "unsupported URL scheme " + origin->scheme);
  }
  if (!exchange.own_origin) exchange.own_origin = *origin;
  return *origin;
}

// Where a hop connects, as the driver tells its kept connections apart.
std::string destination_of(const Origin& origin) {
  return origin.scheme + "://" + origin.host + ":" + std::to_string(origin.port);
}

// What is left of the whole exchange's time for the next hop.
Result<std::chrono::milliseconds, Error> time_left(const Exchange& exchange) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.started);
  const auto remaining = exchange.total - elapsed;
  if (remaining.count() <= 0) return failure(ErrorCode::timed_out, Step::receive, timed_out_text(exchange.total));
  return remaining;
}

void set_transfer(Options& opt, Transfer& transfer, const Exchange& exchange, std::chrono::milliseconds remaining) {
  opt.set(CURLOPT_URL, exchange.next().url.c_str());
  opt.set(CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  if (exchange.connect_timeout) opt.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(exchange.connect_timeout->count()));
  opt.set(CURLOPT_ERRORBUFFER, transfer.errbuf);
}

// TLS 1.2 or newer against our own roots only: the system store is never read. The
// parsed roots go into each new TLS context; the bundle's text is handed over only for a
// proxy.
void set_tls(Options& opt, const TrustRoots& roots) {
  opt.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  opt.set(CURLOPT_SSL_VERIFYPEER, 1L);
  opt.set(CURLOPT_SSL_VERIFYHOST, 2L);
  opt.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  opt.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  opt.set(CURLOPT_SSL_CTX_FUNCTION, &install_roots);
  opt.set(CURLOPT_SSL_CTX_DATA, const_cast<TrustRoots*>(&roots));
  // The library would keep the first TLS context's store on the multi handle and give it
  // to every later one; each gets the roots from the callback instead.
  opt.set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  opt.set(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  opt.set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
  opt.set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
}

void set_proxy(Options& opt, const Connection& connection, const Origin& origin) {
  const auto proxy = connection.proxies.for_scheme(origin.scheme);
  const std::string_view pem = connection.roots.pem();
  // libcurl keeps its own copy of the blob's description; the text stays the client's.
  curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
  if (proxy) opt.set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
  opt.set(CURLOPT_PROXY, proxy ? proxy->c_str() : "");
}

// A body goes out as libcurl's post fields; an empty one still says so on these methods,
// for servers that want a length on them.
bool posts_fields(const Request& request) {
  const std::string& method = request.method;
  return request.body || method == "POST" || method == "PUT" || method == "PATCH";
}

void set_method(Options& opt, const Request& next, bool fields) {
  const std::string& method = next.method;
  if (fields) {
    const std::string_view body = next.body ? std::string_view(*next.body) : std::string_view("");
    opt.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    opt.set(CURLOPT_POSTFIELDS, body.data());
    opt.set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    opt.set(CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    opt.set(CURLOPT_NOBODY, 1L);
  } else {
    opt.set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

void set_header_list(Options& opt, Transfer& transfer, const Request& request, bool fields) {
  transfer.header_lines.build(request.headers, fields);
  opt.set(CURLOPT_HTTPHEADER, transfer.header_lines.list());
}

void set_callbacks(Options& opt, Hop& hop) {
  opt.set(CURLOPT_HEADERDATA, &hop);
  opt.set(CURLOPT_WRITEDATA, &hop);
  opt.set(CURLOPT_XFERINFODATA, &hop);
}

// What every transfer of the client sets alike, whatever it asks for and wherever it goes.
void set_shared(Options& opt, const Connection& connection) {
  opt.set(CURLOPT_SHARE, connection.share);
  opt.set(CURLOPT_MAXCONNECTS, kMaxIdleConnections);
  opt.set(CURLOPT_PROTOCOLS_STR, "http,https");
  opt.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt.set(CURLOPT_FOLLOWLOCATION, 0L);
  opt.set(CURLOPT_NOSIGNAL, 1L);
  opt.set(CURLOPT_TCP_KEEPALIVE, 1L);
  set_tls(opt, connection.roots);
  opt.set(CURLOPT_NOPROXY, connection.proxies.no_proxy.c_str());
  opt.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  opt.set(CURLOPT_HEADERFUNCTION, &on_header);
  opt.set(CURLOPT_WRITEFUNCTION, &on_body);
  opt.set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  opt.set(CURLOPT_NOPROGRESS, 0L);
}

// A handle that has never run a transfer, with the options every transfer shares.
Result<EasyHandle, Error> fresh_handle(const Connection& connection) {
  EasyHandle easy(connection.curl.easy_init(), EasyDeleter{&connection.curl});
  if (!easy) return failure(ErrorCode::internal, Step::build, "cannot create a curl handle");
  Options opt(connection.curl, easy.get());
  set_shared(opt, connection);
  if (auto refused = opt.error()) return std::unexpected(std::move(*refused));
  return easy;
}

// Gives the hop a fresh handle, ready to perform: the one this thread made ahead, or a new one.
std::optional<Error> configure(Transfer& transfer, const Exchange& exchange, const Connection& connection, const Origin& origin,
                               std::chrono::milliseconds remaining) {
  transfer.easy = connection.stock.take_spare();
  if (!transfer.easy) {
    auto easy = fresh_handle(connection);
    if (!easy) return std::move(easy.error());
    transfer.easy = std::move(*easy);
  }
  // Asked for only once a TLS context is made, so a plain request never parses them; an
  // https hop has them parsed while it resolves and connects.
  if (origin.scheme == "https") connection.roots.prepare();
  Options opt(connection.curl, transfer.easy.get());
  set_transfer(opt, transfer, exchange, remaining);
  set_proxy(opt, connection, origin);
  const bool fields = posts_fields(exchange.next());
  set_method(opt, exchange.next(), fields);
  set_header_list(opt, transfer, exchange.next(), fields);
  set_callbacks(opt, transfer.hop);
  return opt.error();
}

// The next transfer's handle, made while this one waits; none when libcurl refuses it,
// and the transfer that would have used it then says why.
EasyHandle spare_handle(const Connection& connection) {
  auto easy = fresh_handle(connection);
  return easy ? std::move(*easy) : EasyHandle(nullptr, EasyDeleter{&connection.curl});
}

// Why a performed transfer gave no whole answer.
Error classify(const CurlLibrary& curl, const Transfer& transfer, CURLcode rc, std::chrono::milliseconds total) {
  const Hop& hop = transfer.hop;
  CURL* h = transfer.easy.get();
  if (hop.local_error) return *hop.local_error;
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    // Nothing went out yet: the connection (or its TLS) never came up in time.
    curl_off_t pretransfer = 0;
    curl.easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return {ErrorCode::timed_out, pretransfer == 0 ? Step::connect : Step::receive, timed_out_text(total)};
  }
  // A head line past the library's own limit: it reports that as lack of memory.
  if (rc == CURLE_OUT_OF_MEMORY && !hop.head_done && request_went_out(curl, h)) {
    return {ErrorCode::too_large, Step::receive,
            "a response header line is longer than " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes"};
  }
  const auto [code, step] = kind_of(rc);
  // What the library says when a head's first header line is a continuation line.
  if (rc == CURLE_BAD_FUNCTION_ARGUMENT) return {ErrorCode::protocol, Step::receive, "malformed response header"};
  if (transfer.errbuf[0] != '\0') return {code, step, decode_utf8_lossy(transfer.errbuf)};
  return {code, step, curl.easy_strerror(rc)};
}

void keep_cookies(Exchange& exchange, const Hop& hop) {
  if (!hop.own_origin) return;
  for (auto& c : set_cookies_of(hop.headers)) exchange.cookies.push_back(std::move(c));
}

// Credentials of one origin never reach another.
void drop_credentials(Headers& headers) {
  std::erase_if(headers, [](const Header& hd) {
    return ascii_iequals(hd.name, "cookie") || ascii_iequals(hd.name, "x-csrf-token") ||
           ascii_iequals(hd.name, "authorization") || ascii_iequals(hd.name, "x-api-key");
  });
}

// Turns the exchange toward where a redirect points, or says why it must not go there.
std::optional<Error> next_hop(const CurlLibrary& curl, Exchange& exchange, const Hop& hop, const Origin& origin,
                              int max_redirects) {
  const auto refused = [](std::string text) { return Error{ErrorCode::redirect, Step::redirect, std::move(text)}; };
  if (exchange.redirects >= max_redirects) {
    return refused("too many redirects (more than " + std::to_string(max_redirects) + ")");
  }
  ++exchange.redirects;
  auto next = resolve_location(curl, exchange.next().url, *find_header(hop.headers, "location"));
  if (!next) return refused(next.error());
  auto next_origin = origin_of(curl, *next);
  if (!next_origin) return refused(next_origin.error());
  if (next_origin->scheme != "http" && next_origin->scheme != "https") return refused("redirect to an unsupported scheme");
  if (origin.scheme == "https" && next_origin->scheme == "http") return refused("redirect from https to http refused");
  Request& changed = exchange.redirect();
  if (!(*next_origin == origin)) drop_credentials(changed.headers);
  const std::string& method = changed.method;
  const bool to_get = (hop.status == 303 && method != "HEAD") || ((hop.status == 301 || hop.status == 302) && method == "POST");
  if (to_get) {
    changed.method = "GET";
    changed.body.reset();
    std::erase_if(changed.headers, [](const Header& hd) {
      return ascii_iequals(hd.name, "content-type") || ascii_iequals(hd.name, "content-length");
    });
  }
  changed.url = std::move(*next);
  return std::nullopt;
}

Response final_response(const CurlLibrary& curl, Exchange& exchange, Transfer& transfer, CURLcode rc) {
  Hop& hop = transfer.hop;
  Response out;
  out.status = hop.status;
  out.headers = std::move(hop.headers);
  out.set_cookies = std::move(exchange.cookies);
  out.url = exchange.next().url;
  out.body = std::move(hop.body);
  if (rc != CURLE_OK && !hop.caller_stopped) out.body_error = classify(curl, transfer, rc, exchange.total).text;
  return out;
}

}  // namespace

Result<Response, Error> Client::send(const Request& request) const {
  if (auto bad = check_request(request)) return std::unexpected(std::move(*bad));
  auto share = share_->open();
  if (!share) return std::unexpected(std::move(share.error()));
  const CurlLibrary& curl = *share_->curl;
  const Connection connection{curl, *share, share_->transfers, share_->stock, roots_, proxies_};
  Exchange exchange(request, options_);
  for (;;) {
    auto origin = check_hop(curl, exchange);
    if (!origin) return std::unexpected(std::move(origin.error()));
    const auto remaining = time_left(exchange);
    if (!remaining) return std::unexpected(remaining.error());

    auto transfer = std::make_unique<Transfer>(exchange, options_, *origin);
    const Retire retire{connection.stock, transfer};
    if (auto refused = configure(*transfer, exchange, connection, *origin, *remaining)) {
      return std::unexpected(std::move(*refused));
    }
    const CURLcode rc = connection.transfers.perform(curl, transfer->easy.get(), destination_of(*origin), [&] {
      connection.stock.while_waiting([&] { return spare_handle(connection); });
    });
    if (rc != CURLE_OK && !transfer->hop.head_done) return std::unexpected(classify(curl, *transfer, rc, exchange.total));

    keep_cookies(exchange, transfer->hop);
    if (!transfer->hop.redirect) return final_response(curl, exchange, *transfer, rc);
    if (auto refused = next_hop(curl, exchange, transfer->hop, *origin, options_.max_redirects)) {
      return std::unexpected(std::move(*refused));
    }
  }
}

// Here, where a transfer is whole, for the stock the share keeps.
Client::Client(ClientOptions options, TrustRoots roots, ProxySettings proxies)
    : options_(std::move(options)), roots_(std::move(roots)), proxies_(std::move(proxies)), share_(std::make_unique<Share>()) {}

Client::~Client() = default;

}  // namespace qm::net
