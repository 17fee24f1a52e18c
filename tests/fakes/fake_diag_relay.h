#pragma once
// A stand-in for the market-data relay on 127.0.0.1: either accepts every connection
// (counting them and the bytes they send), or never answers at all (its one-slot accept
// queue is kept full, so further connection attempts get no reply).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace qm::fakes {

inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A loopback port that nothing listens on (connections to it are refused).
inline std::uint16_t refused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto a = loopback(0);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class FakeRelay {
 public:
  enum class Mode { accept, silent };

  explicit FakeRelay(Mode mode, std::uint16_t port = 0) : mode_(mode) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    auto a = loopback(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (mode == Mode::silent) {
      ::listen(fd_, 0);
      filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
      return;
    }
    ::listen(fd_, 16);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { run(); });
  }
  ~FakeRelay() {
    if (thread_.joinable()) {
      [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
      thread_.join();
      ::close(wake_[0]);
      ::close(wake_[1]);
    }
    if (filler_ >= 0) ::close(filler_);
    ::close(fd_);
  }
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  long bytes_received() const { return bytes_.load(); }
  // True once every accepted connection has been closed by its peer.
  bool all_closed() const { return closed_.load() == accepted_.load(); }

 private:
  void run() {
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++accepted_;
      // Read until the peer closes; a probe sends nothing.
      char buf[256];
      for (;;) {
        pollfd q[2] = {{c, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        ::poll(q, 2, 5000);
        if (q[1].revents) {
          ::close(c);
          return;
        }
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        bytes_ += n;
      }
      ++closed_;
      ::close(c);
    }
  }

  Mode mode_;
  int fd_ = -1;
  int filler_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0}, closed_{0};
  std::atomic<long> bytes_{0};
  std::thread thread_;
};

}  // namespace qm::fakes
