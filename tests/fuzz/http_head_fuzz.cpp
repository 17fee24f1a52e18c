// An answer head from a hostile peer, and the Set-Cookie values it carries: each input is
// the second answer on a kept-alive connection, after an ordinary one, as a server on
// 127.0.0.1 sends it; what the client makes of it goes into an OMS cookie jar. Odd-sized
// inputs are read as a stream.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "lib/unicode.h"
#include "oms/oms_records.h"

namespace {

const std::string kOrdinary =
    "HTTP/1.1 200 OK\r\nSet-Cookie: bramwel_session=s1; Path=/\r\nX-Last: " + std::string(200, 'x') +
    "\r\nContent-Length: 2\r\n\r\n{}";

// Answers "/ordinary" with kOrdinary and "/fuzz" with the current input, then closes.
class RawServer {
 public:
  RawServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    std::thread([this] { accept_loop(); }).detach();
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void set_answer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void accept_loop() {
    for (;;) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      const int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::thread([this, c] { serve(c); }).detach();
    }
  }
  // One request head, or false when the peer went away or took too long.
  static bool read_head(int c, std::string& buffer, std::string& path) {
    for (;;) {
      const auto end = buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto sp = buffer.find(' ');
        path = buffer.substr(sp + 1, buffer.find(' ', sp + 1) - sp - 1);
        buffer.erase(0, end + 4);
        return true;
      }
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(c, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  static void write_all(int c, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  void serve(int c) {
    std::string buffer, path;
    while (read_head(c, buffer, path)) {
      if (path != "/fuzz") {
        write_all(c, kOrdinary);
        continue;
      }
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
      }
      write_all(c, answer);
      break;
    }
    shutdown(c, SHUT_WR);
    close(c);
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RawServer server;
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
