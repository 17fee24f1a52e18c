// The relay reachability test against loopback listeners.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/data_dir.h"
#include "fakes/fake_diag_relay.h"
#include "mdgw_probe/tcp_probe.h"

namespace qm::mdgw {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRelay;

// The dash is spelt as UTF-8 bytes, so the expected texts do not depend on the encoding of the
// source.
const std::string kDash = "\xE2\x80\x94";

// Builds an address entry by hand, so that connect_any can be given lists of a chosen length and
// order without the resolver.
SocketAddress address_of(std::uint16_t port) {
  SocketAddress a;
  const auto in = fakes::loopback(port);
  std::memcpy(&a.storage, &in, sizeof in);
  // The length is that of the address copied in, not of the larger storage around it.
  a.length = sizeof in;
  return a;
}

TEST(TcpProbe, AcceptingListenerOpensAndClosesWithoutData) {
  FakeRelay relay(FakeRelay::Mode::accept);
  const auto r = tcp_reachable("127.0.0.1", relay.port());
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.error);
  // The listener may notice the connection and its close only after the probe has returned. This
  // polls for about a second at most (100 times 10 ms) and stops early; the expectations below
  // give the verdict.
  for (int i = 0; i < 100 && !(relay.accepted() == 1 && relay.all_closed()); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(relay.accepted(), 1);
  EXPECT_TRUE(relay.all_closed());
  // The probe may open and close a connection, but must not send the relay a single byte.
  EXPECT_EQ(relay.bytes_received(), 0);
}

TEST(TcpProbe, RefusedConnectionFailsAtOnceWithTheSystemText) {
  const auto started = std::chrono::steady_clock::now();
  const auto r = tcp_reachable("127.0.0.1", fakes::refused_port());
  // A refusal is an answer, so it must not be held back until a time limit runs out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "TcpTestSucceeded False " + kDash + " " + os_error_text(ECONNREFUSED));
  // The line above follows os_error_text; this one pins the literal wording, where 111 is the
  // Linux value of ECONNREFUSED.
  EXPECT_EQ(r.error, "TcpTestSucceeded False " + kDash + " Connection refused (os error 111)");
}

TEST(TcpProbe, SilentListenerTimesOutPerAddress) {
  FakeRelay relay(FakeRelay::Mode::silent);
  const auto started = std::chrono::steady_clock::now();
  const auto r = tcp_reachable("127.0.0.1", relay.port(), 300ms);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "TcpTestSucceeded False " + kDash + " connection timed out");
  // Only the lower bound is checked, because a busy machine can stretch the wait.
  EXPECT_GE(took, 300ms);

  // Two silent addresses: each gets its own limit, and the text names the host.
  const auto twice = connect_any({address_of(relay.port()), address_of(relay.port())}, "relay.local", 19090, 200ms);
  // The host and port arguments serve the error text here; the connections go to the ports inside
  // the addresses.
  EXPECT_EQ(twice.error, "TcpTestSucceeded False " + kDash + " cannot reach relay.local:19090");
}

TEST(TcpProbe, AddressListRules) {
  FakeRelay relay(FakeRelay::Mode::accept);
  const auto refused = fakes::refused_port();
  // First refused, second accepting: success, the first error goes nowhere.
  EXPECT_TRUE(connect_any({address_of(refused), address_of(relay.port())}, "h", 1).ok);
  // With a single address its own error is reported, as in the tests above. With two failures
  // neither system text is shown, only the general one.
  const auto both = connect_any({address_of(refused), address_of(refused)}, "two-addresses", 19090);
  EXPECT_FALSE(both.ok);
  EXPECT_EQ(both.error, "TcpTestSucceeded False " + kDash + " cannot reach two-addresses:19090");
  // An empty list is a failure with its own text, so it cannot be taken for a relay that refused.
  const auto none = connect_any({}, "h", 1);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "No addresses resolved");
}

TEST(TcpProbe, NumericAddressesNeverReachTheResolver) {
  struct Case {
    std::string text;
    int family;
  };
  // The brackets separate the colons of an IPv6 address from the one before the port.
  for (const auto& c : {Case{"127.0.0.1:19090", AF_INET}, Case{"[::1]:8080", AF_INET6}}) {
    const auto list = resolve_socket_address(c.text);
    ASSERT_TRUE(list) << c.text;
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].storage.ss_family, c.family);
  }
  // A numeric host with a service name that is not known goes to getaddrinfo, which refuses
  // it without a network query; its code comes back in the system's form.
  const auto bad = resolve_socket_address("127.0.0.1:no-such-service-name");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().ends_with(")")) << bad.error();
  // Only the form of the error is checked, since the resolver's code is the system's choice.
  EXPECT_NE(bad.error().find(" (os error "), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace qm::mdgw
