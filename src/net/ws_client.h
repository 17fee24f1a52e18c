#pragma once
// A WebSocket client session (RFC 6455, ws and wss) for the stream bridges. It runs on the
// run time's stream I/O context; every callback of one session runs in order on its thread.
// Beast stays inside ws_client.cpp: it is slow to compile.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/runtime.h"
#include "error.h"

namespace qm::net {

// Largest message a peer may send; a larger one ends the session with a read error.
inline constexpr std::size_t kWsMaxMessageBytes = 16u << 20;
// Text that may gather before it is handed over even while the peer sends without pause.
inline constexpr std::size_t kWsMaxHeldBytes = 32u << 10;
// How long text already read may wait for the peer's next message, counted from the first
// one held: a burst the peer writes as separate segments goes over as one hand-over, and
// so as one batch to the page, for at most this much delay.
inline constexpr std::chrono::microseconds kWsGather{100};
// How long an open stream may stay silent; a ping goes out halfway, so only a peer that
// no longer answers at all (a half-open connection) reaches it.
inline constexpr std::chrono::milliseconds kWsIdleTimeout{30000};
// How long a connection that failed or was closed may wait for the peer's end of the
// closing handshake; the outcome is published before this wait.
inline constexpr std::chrono::milliseconds kWsCloseTimeout{3000};
// Longest handshake header value the client can send.
inline constexpr std::size_t kWsMaxHeaderValueBytes = 65533;

struct WsOptions {
  std::string url;  // ws://host[:port]/path[?query] or wss://...
  // Extra handshake headers, sent in this order after the ones RFC 6455 needs.
  // Values must already be valid header values.
  std::vector<std::pair<std::string, std::string>> headers;
  // Subprotocols the request offers (the header itself is among `headers`). The answer
  // must select one of them; with none offered it must select none.
  std::vector<std::string> offered_protocols;
  // Sent as one text message right after the handshake, before on_open.
  std::optional<std::string> first_message;
  // Bounds name resolution, connection, TLS and the WebSocket handshake together, and
  // then the sending of the first message; zero means no bound.
  std::chrono::milliseconds connect_timeout{0};
  // After the handshake; zero means none.
  std::chrono::milliseconds idle_timeout = kWsIdleTimeout;
  // How long the closing handshake may take once the outcome is known; zero closes at once.
  std::chrono::milliseconds close_timeout = kWsCloseTimeout;
  std::size_t max_message_bytes = kWsMaxMessageBytes;
  // Zero hands text over whenever the socket holds no more.
  std::chrono::microseconds gather = kWsGather;
  // PEM roots to trust instead of the embedded bundle (tests serve their own CA).
  std::optional<std::string> ca_pem;
};

// The session's outcomes. Exactly one of on_close_frame, on_end and on_error ends a
// session that was not cancelled; nothing is called after cancellation.
struct WsCallbacks {
  std::function<void()> on_open;
  // Text messages, handed over in batches: everything that had arrived by the time the
  // next read would wait for the peer (after up to `gather` for more), in order. Without
  // on_texts, on_text gets each.
  std::function<void(std::vector<std::string> texts)> on_texts;
  std::function<void(std::string text)> on_text;
  // The peer sent a close frame; its reason text (empty when it carried none).
  std::function<void(std::string reason)> on_close_frame;
  // The connection ended without a close frame.
  std::function<void()> on_end;
  // Steps: build (the URL), resolve, connect, tls, handshake (to the first message),
  // send (the first message), receive (once open).
  std::function<void(Error)> on_error;
  // Asked before each read once open: true reads on; false holds reading (and so the
  // peer, through TCP) until the given function is called. Empty: always reads on.
  std::function<bool(std::function<void()>)> has_room_or_notify;
};

// Parsed ws/wss target: what the handshake and the connection need.
struct WsTarget {
  bool tls = false;
  std::string host;         // without brackets for IPv6
  std::string port;         // decimal, the scheme's default when the URL has none
  std::string host_header;  // host[:port] as written in the URL
  std::string resource;     // path (at least "/") and query
};

Result<WsTarget> parse_ws_url(std::string_view url);

// Starts a session on the run time's stream I/O context. Cancelling `token` closes the
// connection at once; the callbacks are not called after that.
TaskHandle start_ws_session(Runtime& runtime, std::shared_ptr<CancelToken> token, WsOptions options, WsCallbacks callbacks);

}  // namespace qm::net
