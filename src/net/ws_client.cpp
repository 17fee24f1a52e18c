#include "ws_client.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "base/unicode.h"
#include "base/utf8.h"
#include "ows.h"
#include "tls_roots.h"
#include "url.h"

namespace qm::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// The stream context has one thread: its executor serialises a session by itself.
using Strand = asio::io_context::executor_type;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

// The transport under the WebSocket. It remembers whether the last write failed (a peer
// that stops reading leaves a write waiting until the time runs out), counts the reads
// that brought bytes (the peer's signs of life), tells the session before a read that
// will wait for the peer, after a pause the session may ask for first, and its teardown
// returns at once, so the outcome of a failed or closed connection is known before the
// peer ends the closing handshake; the session finishes that handshake itself, bounded.
template <class Next>
class Watched {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;
  using Pause = std::chrono::steady_clock::duration;

  template <class... Args>
  explicit Watched(Args&&... args) : next_(std::forward<Args>(args)...), pause_(next_.get_executor()) {}

  Next& next_layer() { return next_; }
  executor_type get_executor() { return next_.get_executor(); }
  bool last_write_failed() const { return last_write_failed_; }
  std::uint64_t reads() const { return reads_; }
  // Before a read that would wait for the peer: `pause` says how long to give the peer
  // first, and `fn` runs if the read still has to wait after that.
  void before_wait(std::function<void()> fn, std::function<Pause()> pause) {
    before_wait_ = std::move(fn);
    pause_for_ = std::move(pause);
  }
  // Ends a pause at once; the read it held goes on (and fails on a closed socket).
  void cancel_pause() { pause_.cancel(); }

  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    if (before_wait_ && !readable_now()) {
      if (const Pause pause = pause_for_ ? pause_for_() : Pause::zero(); pause > Pause::zero()) {
        pause_.expires_after(pause);
        pause_.async_wait([this, buffers, h = std::forward<Handler>(handler)](beast::error_code) mutable {
          if (!readable_now()) before_wait_();
          read_some(buffers, std::move(h));
        });
        return;
      }
      before_wait_();
    }
    read_some(buffers, std::forward<Handler>(handler));
  }

  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    auto ex = asio::get_associated_executor(handler, next_.get_executor());
    next_.async_write_some(
        buffers, asio::bind_executor(ex, [this, h = std::forward<Handler>(handler)](beast::error_code ec, std::size_t n) mutable {
          last_write_failed_ = static_cast<bool>(ec);
          std::move(h)(ec, n);
        }));
  }

 private:
  template <class Buffers, class Handler>
  void read_some(const Buffers& buffers, Handler&& handler) {
    auto ex = asio::get_associated_executor(handler, next_.get_executor());
    next_.async_read_some(
        buffers, asio::bind_executor(ex, [this, h = std::forward<Handler>(handler)](beast::error_code ec, std::size_t n) mutable {
          if (n > 0) ++reads_;
          std::move(h)(ec, n);
        }));
  }

  // Bytes wait in the socket or, decrypted, in the TLS layer.
  bool readable_now() {
    if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
      if (SSL_pending(next_.native_handle()) > 0) return true;
    }
    beast::error_code ec;
    return beast::get_lowest_layer(next_).socket().available(ec) > 0 && !ec;
  }

  Next next_;
  bool last_write_failed_ = false;
  std::uint64_t reads_ = 0;
  std::function<void()> before_wait_;
  std::function<Pause()> pause_for_;
  asio::steady_timer pause_;
};

template <class Next, class Handler>
void async_teardown(beast::role_type, Watched<Next>& stream, Handler&& handler) {
  asio::post(stream.get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), beast::error_code{}));
}

namespace {

using PlainWs = websocket::stream<Watched<beast::tcp_stream>>;
using SecureWs = websocket::stream<Watched<beast::ssl_stream<beast::tcp_stream>>>;

std::string seconds_text(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
  return std::to_string(ms.count()) + " ms";
}

std::string bytes_text(std::size_t n) {
  if (n >= (1u << 20) && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n) + " bytes";
}

// The subprotocol rule of RFC 6455 4.1: the answer selects one offered protocol, or
// none when none was offered.
Status check_subprotocol(const websocket::response_type& res, const std::vector<std::string>& offered) {
  const auto it = res.find(http::field::sec_websocket_protocol);
  const std::string selected = it == res.end() ? std::string() : std::string(trim_ows(it->value()));
  if (offered.empty()) {
    if (!selected.empty()) return fail("the server selected subprotocol " + selected + " that was not offered");
    return {};
  }
  if (selected.empty()) return fail("the server selected none of the offered subprotocols");
  for (const auto& p : offered) {
    if (p == selected) return {};
  }
  return fail("the server selected subprotocol " + selected + " that was not offered");
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::io_context& io, std::shared_ptr<CancelToken> token, std::shared_ptr<std::atomic<bool>> done, WsOptions options,
          WsCallbacks callbacks, WsTarget target)
      : strand_(io.get_executor()),
        resolver_(strand_),
        timer_(strand_),
        room_(strand_),
        idle_timer_(strand_),
        token_(std::move(token)),
        done_(std::move(done)),
        options_(std::move(options)),
        callbacks_(std::move(callbacks)),
        target_(std::move(target)) {}

  void start() {
    std::weak_ptr<Session> weak = shared_from_this();
    cancel_id_ = token_->on_cancel([weak] {
      if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->close_transport(); });
    });
    auto self = shared_from_this();
    asio::co_spawn(
        strand_, [self]() -> asio::awaitable<void> { co_await self->run(); },
        [self](std::exception_ptr error) {
          if (error && !self->stopped() && !self->ended_) {
            self->end_with_error(
                {ErrorCode::internal, self->opened_ ? Step::receive : Step::connect, "internal error in the WebSocket client"});
          }
          self->token_->forget(self->cancel_id_);
          *self->done_ = true;
        });
  }

 private:
  bool stopped() const { return token_->cancelled(); }

  void end_with_error(Error error) {
    hand_over();
    ended_ = true;
    if (callbacks_.on_error) callbacks_.on_error(std::move(error));
  }

  // Text messages wait here while more are already readable, or may still come within
  // the gather time, and go over together.
  void hold(std::string text) {
    if (held_.empty()) held_since_ = std::chrono::steady_clock::now();
    held_bytes_ += text.size();
    held_.push_back(std::move(text));
    if (held_bytes_ >= kWsMaxHeldBytes) hand_over();
  }

  void hand_over() {
    if (held_.empty()) return;
    std::vector<std::string> texts;
    texts.swap(held_);
    held_bytes_ = 0;
    if (stopped()) return;
    if (callbacks_.on_texts) {
      callbacks_.on_texts(std::move(texts));
    } else if (callbacks_.on_text) {
      for (auto& text : texts) callbacks_.on_text(std::move(text));
    }
  }

  // What is held may wait for more until the gather time since the first of it is up.
  std::chrono::steady_clock::duration gather_left() const {
    if (held_.empty()) return {};
    const auto left = held_since_ + options_.gather - std::chrono::steady_clock::now();
    return left > decltype(left)::zero() ? left : decltype(left)::zero();
  }

  void close_transport() {
    resolver_.cancel();
    timer_.cancel();
    room_.cancel();
    idle_timer_.cancel();
    beast::error_code ignored;
    if (plain_) {
      beast::get_lowest_layer(*plain_).socket().close(ignored);
      plain_->next_layer().cancel_pause();
    }
    if (secure_) {
      beast::get_lowest_layer(*secure_).socket().close(ignored);
      secure_->next_layer().cancel_pause();
    }
  }

  Error connect_error(Step step, ErrorCode code, const beast::error_code& ec) const {
    if (timed_out_) {
      return {ErrorCode::timed_out, step, "timed out after " + seconds_text(options_.connect_timeout) + " while connecting"};
    }
    return {code, step, ec.message()};
  }

  asio::awaitable<void> run() {
    if (options_.connect_timeout.count() > 0) {
      timer_.expires_after(options_.connect_timeout);
      std::weak_ptr<Session> weak = shared_from_this();
      timer_.async_wait([weak](const beast::error_code& ec) {
        auto self = weak.lock();
        if (!self || ec || self->handshake_done_) return;
        self->timed_out_ = true;
        self->close_transport();
      });
    }
    if (target_.tls) {
      ssl_ctx_.emplace(asio::ssl::context::tls_client);
      if (auto ready = prepare_tls(*ssl_ctx_); !ready) {
        timer_.cancel();
        end_with_error({ErrorCode::tls, Step::tls, ready.error()});
        co_return;
      }
      secure_.emplace(strand_, *ssl_ctx_);
      co_await drive(*secure_);
    } else {
      plain_.emplace(strand_);
      co_await drive(*plain_);
    }
  }

  Status prepare_tls(asio::ssl::context& ctx) {
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                    asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
    std::shared_ptr<const TrustStore> roots;
    if (options_.ca_pem) {
      auto own = TrustStore::from_pem(*options_.ca_pem);
      if (!own) return fail("cannot load the root certificates: " + own.error());
      roots = std::move(*own);
    } else {
      // The same parsed roots as every HTTP transfer: only the run's first TLS connection
      // parses them (or waits for the parse an https request began).
      roots = TrustStore::builtin();
    }
    if (!roots || roots->size() == 0) return fail("cannot load the root certificates: no certificate found");
    roots->install(ctx.native_handle());
    ctx.set_verify_mode(asio::ssl::verify_peer);
    return {};
  }

  // Waits while the events already published have not been taken, so a peer faster
  // than the page is held back by TCP instead of filling memory.
  asio::awaitable<void> wait_for_room() {
    if (!callbacks_.has_room_or_notify) co_return;
    std::weak_ptr<Session> weak = shared_from_this();
    const bool room = callbacks_.has_room_or_notify([weak] {
      if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->room_.cancel(); });
    });
    if (room) co_return;
    hand_over();
    // Not reading is our doing, not the peer's silence: no idle verdict meanwhile, and
    // a full idle time afresh once reading goes on.
    waiting_for_room_ = rested_ = true;
    room_.expires_at(asio::steady_timer::time_point::max());
    co_await room_.async_wait(kTuple);
    waiting_for_room_ = false;
  }

  template <class Ws>
  asio::awaitable<void> drive(Ws& ws) {
    // Each step's answer goes through a local: GCC 12 builds a crashing frame for a
    // co_await inside an if's condition here.
    bool going = co_await connect(ws);
    if constexpr (std::is_same_v<Ws, SecureWs>) {
      if (going) going = co_await tls_handshake(ws);
    }
    if (going) going = co_await upgrade(ws);
    if (!going) co_return;
    set_limits(ws);
    if (options_.first_message) {
      going = co_await send_first_message(ws);
      if (!going) co_return;
    }
    opened_ = true;
    if (callbacks_.on_open) callbacks_.on_open();

    watch_idle(ws);
    co_await read_messages(ws);
    reading_ = false;
    idle_timer_.cancel();
    if (stopped()) co_return;
    co_await finish_closing(ws);
  }

  // Each step below goes on with true; with false the stream was stopped or has ended.
  template <class Ws>
  asio::awaitable<bool> connect(Ws& ws) {
    auto& lowest = beast::get_lowest_layer(ws);
    auto [rec, endpoints] = co_await resolver_.async_resolve(target_.host, target_.port, kTuple);
    if (stopped()) co_return false;
    if (rec) {
      end_with_error(connect_error(Step::resolve, ErrorCode::unreachable, rec));
      co_return false;
    }
    auto [cec, endpoint] = co_await lowest.async_connect(endpoints, kTuple);
    (void)endpoint;
    if (stopped()) co_return false;
    if (cec) {
      end_with_error(connect_error(Step::connect, ErrorCode::unreachable, cec));
      co_return false;
    }
    lowest.socket().set_option(tcp::no_delay(true), cec);
    co_return true;
  }

  asio::awaitable<bool> tls_handshake(SecureWs& ws) {
    auto& tls = ws.next_layer().next_layer();
    beast::error_code addr_ec;
    asio::ip::make_address(target_.host, addr_ec);
    if (addr_ec && !SSL_set_tlsext_host_name(tls.native_handle(), target_.host.c_str())) {
      end_with_error({ErrorCode::tls, Step::tls, "cannot set the TLS server name"});
      co_return false;
    }
    tls.set_verify_callback(asio::ssl::host_name_verification(target_.host));
    auto [tec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (stopped()) co_return false;
    if (tec) {
      end_with_error(connect_error(Step::tls, ErrorCode::tls, tec));
      co_return false;
    }
    co_return true;
  }

  template <class Ws>
  asio::awaitable<bool> upgrade(Ws& ws) {
    // Only the headers this program chooses: no library User-Agent, no deflate offer.
    ws.set_option(websocket::stream_base::decorator([this](websocket::request_type& req) {
      req.erase(http::field::user_agent);
      for (const auto& [name, value] : options_.headers) req.insert(name, value);
    }));
    ws.read_message_max(options_.max_message_bytes);
    ws.auto_fragment(false);

    websocket::response_type res;
    auto [hec] = co_await ws.async_handshake(res, target_.host_header, target_.resource, kTuple);
    if (stopped()) co_return false;
    if (hec) {
      if (hec == websocket::error::upgrade_declined && !timed_out_) {
        end_with_error({ErrorCode::protocol, Step::handshake,
                        "the server refused the WebSocket upgrade with HTTP " + std::to_string(res.result_int()) + " " +
                            decode_utf8_lossy(res.reason())});
      } else {
        end_with_error(connect_error(Step::handshake, ErrorCode::protocol, hec));
      }
      co_return false;
    }
    handshake_done_ = true;
    timer_.cancel();
    if (auto agreed = check_subprotocol(res, options_.offered_protocols); !agreed) {
      close_transport();
      end_with_error({ErrorCode::protocol, Step::handshake, agreed.error()});
      co_return false;
    }
    co_return true;
  }

  // The idle limit is watch_idle's, not the stream's: Beast re-arms its timer on every read.
  template <class Ws>
  void set_limits(Ws& ws) {
    websocket::stream_base::timeout limits;
    limits.handshake_timeout = options_.close_timeout.count() > 0 ? options_.close_timeout : websocket::stream_base::none();
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws.set_option(limits);
  }

  // Every half idle time: a silent peer gets a ping, and one silent through the next
  // half as well ends the stream. Waiting for room is no silence of the peer's.
  template <class Ws>
  void watch_idle(Ws& ws) {
    if (options_.idle_timeout.count() <= 0) return;
    auto self = shared_from_this();
    asio::co_spawn(
        strand_, [self, &ws]() -> asio::awaitable<void> { co_await self->idle_rounds(ws); }, asio::detached);
  }

  template <class Ws>
  asio::awaitable<void> idle_rounds(Ws& ws) {
    std::uint64_t seen = ws.next_layer().reads();
    bool pinged = false;
    for (;;) {
      idle_timer_.expires_after(options_.idle_timeout / 2);
      auto [ec] = co_await idle_timer_.async_wait(kTuple);
      if (ec || stopped() || !reading_) co_return;
      const std::uint64_t reads = ws.next_layer().reads();
      if (reads != seen || rested_) {
        seen = reads;
        rested_ = waiting_for_room_;
        pinged = false;
      } else if (!pinged) {
        pinged = true;
        send_ping(ws);
      } else {
        idle_timed_out_ = true;
        close_transport();
        co_return;
      }
    }
  }

  template <class Ws>
  void send_ping(Ws& ws) {
    if (pinging_) return;
    pinging_ = true;
    ws.async_ping({}, [self = shared_from_this()](beast::error_code) { self->pinging_ = false; });
  }

  template <class Ws>
  asio::awaitable<bool> send_first_message(Ws& ws) {
    // A peer that upgrades and never reads must not hold the stream before "open".
    arm_timer(options_.connect_timeout, &send_timed_out_);
    ws.text(true);
    auto [wec, written] = co_await ws.async_write(asio::buffer(*options_.first_message), kTuple);
    (void)written;
    disarm();
    if (stopped()) co_return false;
    if (!wec) co_return true;
    if (send_timed_out_) {
      end_with_error(
          {ErrorCode::timed_out, Step::send, "timed out after " + seconds_text(options_.connect_timeout) + " while sending"});
    } else {
      end_with_error({ErrorCode::unreachable, Step::send, wec.message()});
    }
    co_await finish_closing(ws);
    co_return false;
  }

  // Pings are answered by the stream itself, with the same payload, while reading.
  template <class Ws>
  asio::awaitable<void> read_messages(Ws& ws) {
    ws.next_layer().before_wait([this] { hand_over(); }, [this] { return gather_left(); });
    beast::flat_buffer buffer;
    for (;;) {
      co_await wait_for_room();
      if (stopped()) co_return;
      auto [ec, bytes] = co_await ws.async_read(buffer, kTuple);
      (void)bytes;
      if (stopped()) co_return;
      if (ec && idle_timed_out_) {
        end_with_error(read_error(beast::error::timeout, ws.next_layer().last_write_failed()));
        co_return;
      }
      if (ec == websocket::error::closed) {
        hand_over();
        ended_ = true;
        if (callbacks_.on_close_frame)
          callbacks_.on_close_frame(std::string(ws.reason().reason.data(), ws.reason().reason.size()));
        co_return;
      }
      if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
        hand_over();
        ended_ = true;
        if (callbacks_.on_end) callbacks_.on_end();
        co_return;
      }
      if (ec) {
        end_with_error(read_error(ec, ws.next_layer().last_write_failed()));
        co_return;
      }
      if (ws.got_text()) {
        std::string text = beast::buffers_to_string(buffer.data());
        // The library checks every byte as it comes, but not that the message ends on a
        // whole character when its last fragment is empty (it then faults the next one).
        if (utf8_unfinished_tail(text) != text.size()) {
          end_with_error(read_error(websocket::error::bad_frame_payload, false));
          co_return;
        }
        hold(std::move(text));
      }
      buffer.consume(buffer.size());
    }
  }

  Error read_error(const beast::error_code& ec, bool write_was_waiting) const {
    if (ec == beast::error::timeout && write_was_waiting) {
      return {ErrorCode::timed_out, Step::receive,
              "the server stopped reading: nothing could be sent to it for " + seconds_text(options_.idle_timeout)};
    }
    if (ec == beast::error::timeout) {
      return {ErrorCode::timed_out, Step::receive,
              "the server sent nothing for " + seconds_text(options_.idle_timeout) + ", not even an answer to a keep-alive ping"};
    }
    if (ec == websocket::error::message_too_big) {
      return {ErrorCode::too_large, Step::receive,
              "the server sent a message larger than " + bytes_text(options_.max_message_bytes)};
    }
    return {ErrorCode::unreachable, Step::receive, ec.message()};
  }

  // The outcome is already published: sends the TLS close and the end of this side, then
  // waits a bounded time for the peer's end before the socket goes.
  template <class Ws>
  asio::awaitable<void> finish_closing(Ws& ws) {
    auto& socket = beast::get_lowest_layer(ws).socket();
    if (!socket.is_open()) co_return;
    arm_timer(options_.close_timeout, nullptr);
    if (options_.close_timeout.count() > 0) {
      if constexpr (std::is_same_v<Ws, SecureWs>) {
        auto [sec] = co_await ws.next_layer().next_layer().async_shutdown(kTuple);
        (void)sec;
      }
      beast::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_send, ignored);
      char sink[4096];
      for (;;) {
        auto [rec, n] = co_await socket.async_read_some(asio::buffer(sink), kTuple);
        (void)n;
        if (rec) break;
      }
    }
    disarm();
    close_transport();
  }

  // Closes the transport when `after` passes, setting `*fired` (a member) first; zero
  // arms nothing. An expiry that raced with disarm() does nothing.
  void arm_timer(std::chrono::milliseconds after, bool* fired) {
    if (after.count() <= 0) return;
    timer_.expires_after(after);
    std::weak_ptr<Session> weak = shared_from_this();
    timer_.async_wait([weak, fired, armed = ++timer_arming_](const beast::error_code& ec) {
      auto self = weak.lock();
      if (!self || ec || armed != self->timer_arming_) return;
      if (fired) *fired = true;
      self->close_transport();
    });
  }

  void disarm() {
    ++timer_arming_;
    timer_.cancel();
  }

  Strand strand_;
  tcp::resolver resolver_;
  asio::steady_timer timer_;
  asio::steady_timer room_;
  asio::steady_timer idle_timer_;
  std::shared_ptr<CancelToken> token_;
  std::shared_ptr<std::atomic<bool>> done_;
  WsOptions options_;
  WsCallbacks callbacks_;
  WsTarget target_;
  std::optional<asio::ssl::context> ssl_ctx_;
  std::optional<PlainWs> plain_;
  std::optional<SecureWs> secure_;
  std::vector<std::string> held_;
  std::size_t held_bytes_ = 0;
  std::chrono::steady_clock::time_point held_since_;
  std::uint64_t cancel_id_ = 0;
  bool timed_out_ = false;
  bool send_timed_out_ = false;
  std::uint64_t timer_arming_ = 0;
  bool handshake_done_ = false;
  bool opened_ = false;
  bool ended_ = false;
  bool reading_ = true;
  bool idle_timed_out_ = false;
  bool waiting_for_room_ = false;
  bool rested_ = false;  // waited for room since the last idle round
  bool pinging_ = false;
};

}  // namespace

Result<WsTarget> parse_ws_url(std::string_view url) {
  auto u = parse_url(url);
  if (!u) return fail("URL error: " + u.error());
  WsTarget t;
  if (u->scheme == "wss") {
    t.tls = true;
  } else if (u->scheme != "ws") {
    return fail("URL scheme not supported: " + std::string(url.substr(0, u->scheme.size())));
  }
  if (!u->has_authority) return fail("URL has no host");
  if (u->has_fragment) return fail("a WebSocket URL cannot carry a fragment");
  if (u->host_kind == HostKind::future) return fail("URL host not supported");
  t.host = std::move(u->host);
  if (t.host.empty()) return fail("URL has no host");
  t.port = t.tls ? "443" : "80";
  if (u->port) {
    const auto value = port_number(*u->port);
    if (!value || *value == 0) return fail("URL port is invalid: " + *u->port);
    t.port = std::to_string(*value);
  }
  t.host_header = std::move(u->host_and_port);
  t.resource = std::move(u->resource);
  return t;
}

TaskHandle start_ws_session(Runtime& runtime, std::shared_ptr<CancelToken> token, WsOptions options, WsCallbacks callbacks) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  TaskHandle handle(token, done);
  auto target = parse_ws_url(options.url);
  if (!target) {
    if (!token->cancelled() && callbacks.on_error) callbacks.on_error({ErrorCode::invalid_url, Step::build, target.error()});
    *done = true;
    return handle;
  }
  for (const auto& [name, value] : options.headers) {
    if (value.size() > kWsMaxHeaderValueBytes) {
      if (!token->cancelled() && callbacks.on_error) {
        callbacks.on_error({ErrorCode::invalid_request, Step::handshake,
                            "the " + name + " header is too long to send (" + std::to_string(value.size()) +
                                " bytes; the limit is " + std::to_string(kWsMaxHeaderValueBytes) + ")"});
      }
      *done = true;
      return handle;
    }
  }
  auto session =
      std::make_shared<Session>(runtime.stream_io(), token, done, std::move(options), std::move(callbacks), std::move(*target));
  session->start();
  return handle;
}

}  // namespace qm::net
