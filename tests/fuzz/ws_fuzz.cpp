// A hostile WebSocket peer: each input is what a server on 127.0.0.1 sends after its
// handshake answer, to the trading stream or the PMEX market stream (the first byte
// chooses, and whether the server then ends its side or keeps the socket open). Every
// event must be one valid JSON value, the stream must begin with "connecting", end with
// its last status and publish nothing after it. The same bytes, where they are valid
// UTF-8, also go straight through the bridges' message building as a text message and a
// close reason.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.h"
#include "base/runtime.h"
#include "base/unicode.h"
#include "net/ws_stream.h"
#include "pmex_ws/pmex_market_ws.h"
#include "trading_ws/trading_ws.h"

namespace {

using namespace std::chrono_literals;

struct Script {
  std::string bytes;
  bool keep_open = false;
};

// Serves one connection at a time: the handshake answer (selecting "pmex-session" when
// it is offered), the script's bytes, then its own end or nothing until the client
// leaves.
class RawWsServer {
 public:
  RawWsServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~RawWsServer() {
    stopping_ = true;
    thread_.join();
    close(fd_);
  }
  std::string http_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void set_script(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      serve(c);
      close(c);
    }
  }
  static std::string header(const std::string& head, const std::string& name) {
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
  }
  static std::string accept_key(const std::string& key) {
    const std::string src = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(src.data()), src.size(), digest);
    unsigned char out[64];
    const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
  }
  static void write_all(int c, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  // Reads and drops what the client sends until it leaves or the time passes.
  static void drain(int c, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char sink[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{c, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      if (read(c, sink, sizeof sink) <= 0) return;
    }
  }
  void serve(int c) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      char chunk[4096];
      if (poll(&p, 1, 3000) <= 0) return;
      const ssize_t n = read(c, chunk, sizeof chunk);
      if (n <= 0) return;
      head.append(chunk, static_cast<std::size_t>(n));
    }
    Script script;
    {
      std::lock_guard lock(mutex_);
      script = script_;
    }
    std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    answer += "Sec-WebSocket-Accept: " + accept_key(header(head, "Sec-WebSocket-Key")) + "\r\n";
    if (!header(head, "Sec-WebSocket-Protocol").empty()) answer += "Sec-WebSocket-Protocol: pmex-session\r\n";
    write_all(c, answer + "\r\n" + script.bytes);
    if (!script.keep_open) shutdown(c, SHUT_WR);
    drain(c, 5s);
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  Script script_;
  std::thread thread_;
};

class Events final : public qm::EventSink {
 public:
  void emit(std::string_view, std::string payload) override {
    std::lock_guard lock(mutex_);
    payloads_.push_back(std::move(payload));
    cv_.notify_all();
  }
  // Waits until the last status of the stream, false after the time-out.
  bool wait_last(bool trading, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      for (const auto& p : payloads_) {
        if (is_status(p, "closed") || (!trading && is_status(p, "error"))) return true;
      }
      return false;
    });
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  static bool is_status(const std::string& p, std::string_view status) {
    return p.starts_with("{") && p.ends_with(R"(,"type":"WS_STATUS"})") &&
           p.find(R"("status":")" + std::string(status) + "\"") != std::string::npos;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> payloads_;
};

void check_json(const std::string& payload) {
  if (!qm::valid_utf8(payload)) __builtin_trap();
  auto value = qm::parse_json(payload);
  if (!value) __builtin_trap();
}

// A stream's whole life: "connecting" first, and its last status last.
void check_stream(const std::vector<std::string>& got, bool trading) {
  if (got.empty() || !Events::is_status(got.front(), "connecting")) __builtin_trap();
  for (std::size_t i = 0; i < got.size(); ++i) {
    check_json(got[i]);
    const bool last = i + 1 == got.size();
    if (Events::is_status(got[i], "closed") && !last) __builtin_trap();
    if (Events::is_status(got[i], "error")) {
      if (trading && (i + 2 != got.size() || !Events::is_status(got.back(), "closed"))) __builtin_trap();
      if (!trading && !last) __builtin_trap();
    }
  }
}

void build_messages(std::string_view text) {
  if (!qm::valid_utf8(text)) return;
  for (const bool pmex : {false, true}) {
    std::vector<std::string> got;
    const qm::net::WsStreamTexts texts{.raw_member = pmex ? "value" : "raw",
                                       .close_reason = pmex,
                                       .url_failed = "u: ",
                                       .connect_failed = "c: ",
                                       .send_failed = "s: ",
                                       .read_failed = "r: ",
                                       .closed_after_read_error = !pmex};
    auto callbacks = qm::net::ws_stream_callbacks(
        [&](std::vector<std::string> ps) {
          for (auto& p : ps) got.push_back(std::move(p));
        },
        texts);
    callbacks.on_texts({std::string(text), std::string(text)});
    callbacks.on_close_frame(std::string(text));
    callbacks.on_error({qm::net::ErrorCode::protocol, qm::net::Step::receive, std::string(text)});
    for (const auto& p : got) check_json(p);
  }
}

}  // namespace

// OpenSSL loads its configuration on first use; done here on the main thread, not inside
// the server thread, whose share of that one-time set-up the leak check cannot see.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static RawWsServer server;
  static qm::Runtime runtime(2);
  const bool trading = (data[0] & 1) == 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  build_messages(bytes);
  server.set_script({bytes, (data[0] & 6) == 0});

  auto events = std::make_shared<Events>();
  qm::TaskHandle handle;
  if (trading) {
    auto plan = qm::plan_trading_ws(server.http_url(), std::nullopt, std::nullopt, std::nullopt);
    if (!plan) std::abort();
    plan->idle_timeout = 300ms;
    handle = qm::start_trading_ws(runtime, events, *plan);
  } else {
    auto plan = qm::plan_pmex_market(server.http_url() + "/pmex", "tok", {"GOLD"}, std::nullopt);
    if (!plan) std::abort();
    plan->idle_timeout = 300ms;
    plan->connect_timeout = 3s;
    handle = qm::start_pmex_market_ws(runtime, events, *plan);
  }
  // Every stream ends by itself: by the server's end, a violation or the idle time.
  if (!events->wait_last(trading, 10s)) __builtin_trap();
  handle.abort();
  for (const auto deadline = std::chrono::steady_clock::now() + 10s; !handle.finished();) {
    if (std::chrono::steady_clock::now() > deadline) __builtin_trap();
    std::this_thread::sleep_for(1ms);
  }
  check_stream(events->take(), trading);
  return 0;
}
