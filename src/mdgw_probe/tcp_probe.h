#pragma once
// Can a TCP connection be made to host:port? Opens and closes one connection, sends
// nothing. Blocking; each resolved address gets its own time limit.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm::mdgw {

inline constexpr std::chrono::milliseconds kTcpConnectTimeout{8000};

struct TcpOutcome {
  bool ok = false;
  std::optional<std::string> error;  // present exactly when !ok
};

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// "host:port" into addresses: a numeric IPv4 or bracketed IPv6 socket address without
// asking the resolver, anything else through getaddrinfo. The error is the description.
Result<std::vector<SocketAddress>> resolve_socket_address(std::string_view text);

// Tries the addresses in order; host and port only fill the texts.
TcpOutcome connect_any(const std::vector<SocketAddress>& addresses, std::string_view host, std::uint16_t port,
                       std::chrono::milliseconds per_address = kTcpConnectTimeout);

TcpOutcome tcp_reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds per_address = kTcpConnectTimeout);

}  // namespace qm::mdgw
