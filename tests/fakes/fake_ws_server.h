#pragma once
// A scriptable peer on 127.0.0.1 that speaks raw HTTP/1.1 and the server side of
// RFC 6455 by hand, so a test controls every byte: refusing or never answering a
// handshake, choosing a subprotocol, sending fragments, pings and close frames,
// dropping the connection with a reset, flooding. Each accepted connection runs the
// test's script on a thread of its own; everything the client sent is recorded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::fakes {

using WsHeaders = std::vector<std::pair<std::string, std::string>>;

struct WsRequest {
  std::string method;
  std::string target;
  WsHeaders headers;  // in the order they arrived
  std::string body;
  std::optional<std::string> header(std::string_view name) const;
  bool is_upgrade() const;
};

struct WsFrame {
  int opcode = 0;
  bool fin = true;
  std::string payload;
};

class FakeWsServer;

// One accepted connection, seen from the server's side.
class WsPeer {
 public:
  WsPeer(FakeWsServer& server, int fd, int index) : server_(server), fd_(fd), index_(index) {}
  int index() const { return index_; }  // 1 for the first connection

  // HTTP: the request head (and a Content-Length body); recorded by the server.
  std::optional<WsRequest> read_request(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool send_http(int status, const std::string& body, const WsHeaders& headers = {},
                 const std::string& content_type = "application/json");
  bool send_raw(std::string_view bytes);

  // WebSocket: answers the handshake of `request` with 101 (and the subprotocol given).
  bool accept(const WsRequest& request, const std::optional<std::string>& protocol = std::nullopt);
  bool send_frame(int opcode, std::string_view payload, bool fin = true);
  bool send_text(std::string_view text) { return send_frame(0x1, text); }
  bool send_binary(std::string_view bytes) { return send_frame(0x2, bytes); }
  bool send_ping(std::string_view payload) { return send_frame(0x9, payload); }
  // A close frame with a code and reason, or an empty one.
  bool send_close(std::optional<std::uint16_t> code = std::nullopt, std::string_view reason = {});
  // The next frame from the client (unmasked); recorded by the server.
  std::optional<WsFrame> read_frame(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Keeps the connection open, recording the client's frames, until the client ends it
  // (true) or the time passes (false). Never sends anything, not even its own close.
  bool hold_until_client_ends(std::chrono::milliseconds timeout);

  // Ends the connection with FIN (an orderly end of the byte stream) or with a reset.
  void close_fin();
  void drop_reset();
  // Waits, returning early when the server stops.
  void pause(std::chrono::milliseconds d);
  bool stopping() const;

 private:
  bool read_some(std::string& into, std::chrono::milliseconds timeout);
  bool fill(std::size_t n, std::chrono::milliseconds timeout);
  FakeWsServer& server_;
  int fd_;
  int index_;
  std::string in_;
};

class FakeWsServer {
 public:
  using Script = std::function<void(WsPeer&)>;
  explicit FakeWsServer(Script script);
  ~FakeWsServer();
  FakeWsServer(const FakeWsServer&) = delete;
  FakeWsServer& operator=(const FakeWsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string http_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string ws_url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

  std::vector<WsRequest> requests() const;
  std::vector<std::string> client_texts() const;  // text messages the client sent
  std::vector<std::string> client_pongs() const;  // pong payloads the client sent
  std::vector<std::string> close_payloads() const;
  int connections() const { return connections_.load(); }
  // Waits until pred() holds, false after the time-out.
  bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const;

  void stop();

 private:
  friend class WsPeer;
  void accept_loop();
  void record_request(WsRequest r);
  void record_frame(const WsFrame& f);

  Script script_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<WsRequest> requests_;
  std::vector<std::string> texts_;
  std::vector<std::string> pongs_;
  std::vector<std::string> closes_;
  std::list<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// Sec-WebSocket-Accept for a key (RFC 6455 4.2.2).
std::string ws_accept_key(const std::string& key);

}  // namespace qm::fakes
