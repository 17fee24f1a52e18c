/*
 * Turns a host and port into socket addresses and tries a TCP connection to each in turn until one
 * succeeds. Text is read as a numeric address first and goes to getaddrinfo only when that fails.
 * Each attempt waits with poll on a non-blocking socket, so its time limit is kept here; the limit
 * does not cover name resolution, and with several silent addresses the waits add up.
 */
#include "tcp_probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "base/data_dir.h"
#include "net/url.h"
#include "unique_fd.h"

namespace qm::mdgw {
namespace {

constexpr std::string_view kDash = "\xE2\x80\x94";  // EM DASH

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // "080" is not taken as numeric, so the whole text goes on to the resolver; "0" alone passes on
  // to the next check.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  const auto value = net::port_number(text);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// A numeric socket address never reaches the resolver.
std::optional<SocketAddress> numeric_socket_address(std::string_view text) {
  const auto split = net::split_host_port(text);
  if (!split) return std::nullopt;
  const auto port = parse_port(split->port);
  if (!port) return std::nullopt;
  const std::string host(split->host);
  SocketAddress out;
  // Only a bracketed host is tried as IPv6; the brackets are cut off because inet_pton does not
  // accept them.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(*port);
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a.sin6_addr) != 1) return std::nullopt;
    std::memcpy(&out.storage, &a, sizeof a);
    out.length = sizeof a;
    return out;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(*port);
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return std::nullopt;
  std::memcpy(&out.storage, &a, sizeof a);
  out.length = sizeof a;
  return out;
}

std::string resolver_error(int code) {
  // EAI_SYSTEM means the cause is in errno, so this must run before another call can change it.
  if (code == EAI_SYSTEM) return os_error_text(errno);
  return std::string(gai_strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// One attempt; nullopt on success, else the error description.
std::optional<std::string> try_connect(const SocketAddress& address, std::chrono::milliseconds limit) {
  const int family = address.storage.ss_family;
  UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return os_error_text(errno);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return std::nullopt;
  }
  // With either code the connection is still being made in the background: it has to be waited
  // for, not started again.
  if (errno != EINPROGRESS && errno != EINTR) return os_error_text(errno);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Rounded up, so 0.4 ms left gives a 1 ms wait rather than an early timeout. Worked out anew
    // on each pass: a signal 3000 ms into an 8000 ms limit leaves 5000.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::string("connection timed out");
    pollfd p{fd.get(), POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (n == 0) return std::string("connection timed out");
    // A failed connection also ends the poll, so SO_ERROR has to tell success from failure; the
    // cause is then in err, not in errno.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return os_error_text(errno);
    if (err != 0) return os_error_text(err);
    return std::nullopt;
  }
}

}  // namespace

Result<std::vector<SocketAddress>> resolve_socket_address(std::string_view text) {
  if (auto numeric = numeric_socket_address(text)) return std::vector<SocketAddress>{*numeric};
  const auto split = net::split_host_port(text);
  if (!split) return fail("invalid socket address");
  const std::string host(split->host);
  const std::string port(split->port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may list the same address once for each type, and each copy
  // would be tried.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) return fail(resolver_error(rc));
  std::vector<SocketAddress> out;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    // Keeps the copy below within the storage.
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress a;
    std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
    a.length = ai->ai_addrlen;
    out.push_back(a);
  }
  ::freeaddrinfo(list);
  // The list may be empty when no entry was IPv4 or IPv6; that is no error here, and connect_any
  // reports it.
  return out;
}

TcpOutcome connect_any(const std::vector<SocketAddress>& addresses, std::string_view host, std::uint16_t port,
                       std::chrono::milliseconds per_address) {
  if (addresses.empty()) return {false, "No addresses resolved"};
  for (const auto& address : addresses) {
    auto error = try_connect(address, per_address);
    if (!error) return {true, std::nullopt};
    // A lone address reports its own cause; with several, the causes are dropped and the text
    // after the loop names host and port instead.
    if (addresses.size() == 1) return {false, "TcpTestSucceeded False " + std::string(kDash) + " " + *error};
  }
  return {false,
          "TcpTestSucceeded False " + std::string(kDash) + " cannot reach " + std::string(host) + ":" + std::to_string(port)};
}

TcpOutcome tcp_reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds per_address) {
  // The host is joined as given, so a literal IPv6 address must already carry its brackets to be
  // read as numeric.
  const std::string text = std::string(host) + ":" + std::to_string(port);
  auto addresses = resolve_socket_address(text);
  if (!addresses) return {false, "DNS/resolve failed: " + addresses.error()};
  return connect_any(*addresses, host, port, per_address);
}

}  // namespace qm::mdgw
