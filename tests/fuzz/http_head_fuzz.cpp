// An answer head from a hostile peer, and the Set-Cookie values it carries: each input is
// the second answer on a kept-alive connection, after an ordinary one, as a server on
// 127.0.0.1 sends it; what the client makes of it goes into an OMS cookie jar. Odd-sized
// inputs are read as a stream.
//
// The server is also the client's proxy, so a redirect to any host or scheme ends up here
// and no name is ever looked up. It runs on one thread for the whole run and serves every
// connection from it: threads started per connection leave allocations in flight that the
// leak check of a long run reports.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unicode.h"
#include "net/http_client.h"
#include "oms/oms_records.h"

namespace {

const std::string kOrdinary = "HTTP/1.1 200 OK\r\nSet-Cookie: bramwel_session=s1; Path=/\r\nX-Last: " + std::string(200, 'x') +
                              "\r\nContent-Length: 2\r\n\r\n{}";
const std::string kNoTunnel = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::size_t kMaxRequestBytes = 1u << 20;

void write_all(int c, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// Answers the fuzz URL with the current input and closes, a CONNECT with a refusal, and
// anything else with kOrdinary on a connection kept open.
class RawServer {
 public:
  RawServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wake_ = eventfd(0, EFD_CLOEXEC);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || wake_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    origin_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    thread_ = std::thread([this] { run(); });
  }
  ~RawServer() {
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
    close(fd_);
    close(wake_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  const std::string& origin() const { return origin_; }
  std::string url(const char* path) const { return origin_ + path; }
  void set_answer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  struct Connection {
    int fd;
    std::string buffer;
  };

  void run() {
    std::list<Connection> connections;
    std::vector<pollfd> polled;
    for (;;) {
      polled.assign({{wake_, POLLIN, 0}, {fd_, POLLIN, 0}});
      for (const auto& c : connections) polled.push_back({c.fd, POLLIN, 0});
      if (poll(polled.data(), polled.size(), -1) < 0) continue;
      if (polled[0].revents != 0) break;
      auto it = connections.begin();
      for (std::size_t i = 2; i < polled.size(); ++i) {
        const bool keep = polled[i].revents == 0 || read_and_answer(*it);
        if (keep) {
          ++it;
        } else {
          shutdown(it->fd, SHUT_WR);
          close(it->fd);
          it = connections.erase(it);
        }
      }
      if (polled[1].revents != 0) accept_one(connections);
    }
    for (const auto& c : connections) close(c.fd);
  }
  void accept_one(std::list<Connection>& connections) {
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    const int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connections.push_back({c, {}});
  }
  // Reads what arrived and answers every whole request head in it; false to close.
  bool read_and_answer(Connection& c) {
    char chunk[4096];
    const ssize_t n = read(c.fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    c.buffer.append(chunk, static_cast<std::size_t>(n));
    for (auto end = c.buffer.find("\r\n\r\n"); end != std::string::npos; end = c.buffer.find("\r\n\r\n")) {
      const auto sp = c.buffer.find(' ');
      const std::string method = c.buffer.substr(0, sp);
      const std::string target = c.buffer.substr(sp + 1, c.buffer.find(' ', sp + 1) - sp - 1);
      c.buffer.erase(0, end + 4);
      if (method == "CONNECT") {
        write_all(c.fd, kNoTunnel);
        return false;
      }
      // Through the proxy the target is the whole URL; asked directly, the path.
      if (target == url("/fuzz") || target == "/fuzz") {
        std::string answer;
        {
          std::lock_guard lock(mutex_);
          answer = answer_;
        }
        write_all(c.fd, answer);
        return false;
      }
      write_all(c.fd, kOrdinary);
    }
    return c.buffer.size() <= kMaxRequestBytes;
  }

  int fd_ = -1;
  int wake_ = -1;
  std::string origin_;
  std::mutex mutex_;
  std::string answer_;
  std::thread thread_;
};

// Every request of the client goes to the server as its proxy, whatever the environment
// held.
void proxy_everything_through(const RawServer& server) {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"}) {
    setenv(name, server.origin().c_str(), 1);
  }
  for (const char* name : {"ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) unsetenv(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RawServer server;
  static const bool proxied = (proxy_everything_through(server), true);
  (void)proxied;
  server.set_answer(std::string(reinterpret_cast<const char*>(data), size));

  qm::net::ClientOptions options;
  options.timeout = std::chrono::milliseconds(2000);
  auto client = qm::net::Client::create(options);
  if (!client) std::abort();

  qm::net::Request first;
  first.url = server.url("/ordinary");
  (void)(*client)->send(first);

  qm::net::Request second;
  second.url = server.url("/fuzz");
  std::size_t heads = 0;
  if (size % 2 == 1) {
    second.on_head = [&](const qm::net::ResponseHead&) { return ++heads > 0; };
    second.on_chunk = [](std::string_view) { return true; };
  }
  auto res = (*client)->send(second);
  if (heads > 1) __builtin_trap();  // one head per answer, trailers or not
  if (!res) {
    if (!qm::valid_utf8(res.error().text)) __builtin_trap();
    return 0;
  }
  qm::CookieJar jar;
  qm::absorb_set_cookies(jar, res->set_cookies);
  (void)qm::cookie_header(jar);
  (void)qm::csrf_header(jar);
  return 0;
}
