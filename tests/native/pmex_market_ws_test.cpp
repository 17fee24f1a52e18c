#include "pmex_ws/pmex_market_ws.h"

#include <gtest/gtest.h>

#include "fakes/fake_pmex_gateway.h"
#include "streams_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using fakes::FakePmexGateway;
using fakes::WsPeer;
using testing::CommandHarness;
using testing::expect_sequence;

constexpr auto kOpen = R"({"status":"open","type":"WS_STATUS"})";
constexpr auto kTick = R"({"ask":2311,"bid":2310.5,"symbol":"GOLD"})";

std::string connecting(int n) { return R"({"status":"connecting","symbols":)" + std::to_string(n) + R"(,"type":"WS_STATUS"})"; }

TEST(PmexMarketPlan, SymbolsIntervalUrlAndOrigin) {
  EXPECT_EQ(pmex_subscription_list({" A ", "A", "", "  ", "B", "a"}), (std::vector<std::string>{"A", "B", "a"}));
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back("S" + std::to_string(i));
  const auto capped = pmex_subscription_list(many);
  ASSERT_EQ(capped.size(), 200u);
  EXPECT_EQ(capped.back(), "S199");

  struct IntervalCase {
    std::optional<double> given;
    std::string text;
  };
  for (const auto& c : std::vector<IntervalCase>{
           {std::nullopt, "0.2"}, {0.05, "0.2"}, {0.1, "0.2"}, {9, "5"}, {30, "5"}, {5.0, "5"}, {1.25, "1.25"}, {0.3, "0.3"}}) {
    EXPECT_EQ(shortest_decimal(pmex_interval(c.given)), c.text);
  }

  struct UrlCase {
    std::string base, url, origin;
  };
  for (const auto& c : std::vector<UrlCase>{
           {"https://gw.example:8080/pmex", "wss://gw.example:8080/pmex/ws/market?interval=0.2", "https://gw.example:8080"},
           {"HTTPS://gw.example:8080/pmex", "wss://gw.example:8080/pmex/ws/market?interval=0.2", "HTTPS://gw.example:8080"},
           {"http://127.0.0.1:8080/pmex", "ws://127.0.0.1:8080/pmex/ws/market?interval=0.2", "http://127.0.0.1:8080"},
           {"http://gw/api", "ws://gw/api/ws/market?interval=0.2", "http://gw/api"},
           // A host that itself begins with "pmex" is not cut.
           {"https://pmex.example.com/pmex", "wss://pmex.example.com/pmex/ws/market?interval=0.2", "https://pmex.example.com"},
           {"https://pmex.example.com", "wss://pmex.example.com/ws/market?interval=0.2", "https://pmex.example.com"},
           {"http://gw/a/pmex/b/pmex", "ws://gw/a/pmex/b/pmex/ws/market?interval=0.2", "http://gw/a"},
       }) {
    EXPECT_EQ(pmex_market_url(c.base, 0.2), c.url) << c.base;
    EXPECT_EQ(pmex_origin(c.base), c.origin) << c.base;
  }
  EXPECT_EQ(plan_pmex_market("http://gw/pmex", "t", {" ", ""}, std::nullopt).error(), "At least one PMEX symbol is required");
}

class PmexMarketWs : public ::testing::Test {
 protected:
  PmexMarketWs() : h_(config()) {
    EXPECT_TRUE(h_.pmex().set_base_url(gateway_.base_url()));
    EXPECT_TRUE(h_.pmex().set_session_token(gateway_.token));
  }
  static PmexClientConfig config() {
    PmexClientConfig c;
    c.connect_timeout = 700ms;
    c.market_idle_timeout = 400ms;
    c.timeout = 3s;
    return c;
  }
  testing::Answer start(std::vector<std::string> symbols = {"GOLD", "SILVER"}) {
    return h_.call("pmex_market_ws_start", {{"symbols", symbols}});
  }
  std::vector<std::string> events() { return h_.log().payloads(kPmexMarketEvent); }
  // Waits until the stream has ended by itself.
  void wait_end() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (h_.registry().state<PmexMarketWsBridge>().slot.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(h_.registry().state<PmexMarketWsBridge>().slot.running());
  }

  FakePmexGateway gateway_;
  CommandHarness h_;
};

TEST_F(PmexMarketWs, SubscribesWithTheSessionThenForwards) {
  gateway_.after_subscribe([](WsPeer& p) {
    p.send_text(R"({"symbol":"GOLD","ask":2311,"bid":2310.5})");
    p.send_text("warming up");
    p.send_text("[1,2]");
    p.send_close(4000, "session replaced");
    p.read_frame(2s);
  });
  ASSERT_EQ(start({" GOLD ", "GOLD", "", "SILVER"}).text, "null");
  wait_end();
  expect_sequence(events(), {connecting(2), kOpen, kTick, R"({"type":"raw","value":"warming up"})", "[1,2]",
                             R"({"reason":"session replaced","status":"closed","type":"WS_STATUS"})"});
  const auto requests = gateway_.server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/pmex/ws/market?interval=0.2");
  EXPECT_EQ(requests[0].header("Sec-WebSocket-Protocol"), "pmex-session, " + gateway_.token);
  EXPECT_EQ(requests[0].header("Origin"), gateway_.origin());
  EXPECT_FALSE(requests[0].header("User-Agent"));
  EXPECT_FALSE(requests[0].header("Sec-WebSocket-Extensions"));
  EXPECT_EQ(gateway_.server().client_texts(), (std::vector<std::string>{R"({"action":"replace","symbols":["GOLD","SILVER"]})"}));
}

TEST_F(PmexMarketWs, StatusSequences) {
  struct Case {
    std::string name;
    FakePmexGateway::Select select;
    bool silent;
    std::function<void(WsPeer&)> after;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"close frame without payload",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) {
         p.send_close();
         p.read_frame(2s);
       },
       {connecting(2), kOpen, R"({"reason":"","status":"closed","type":"WS_STATUS"})"}},
      {"connection simply ends",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) {
         p.send_text(R"({"symbol":"GOLD","ask":2311,"bid":2310.5})");
         p.close_fin();
       },
       {connecting(2), kOpen, kTick, R"({"status":"closed","type":"WS_STATUS"})"}},
      {"read failure",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) {
         p.pause(50ms);
         p.drop_reset();
       },
       {connecting(2), kOpen, "~{\"error\":\"PMEX WebSocket read failed: "}},
      {"gateway falls silent without closing",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) { p.pause(5s); },
       {connecting(2), kOpen,
        R"({"error":"PMEX WebSocket read failed: the server sent nothing for 400 ms, not even an answer to a keep-alive ping","status":"error","type":"WS_STATUS"})"}},
      {"text frame that is not UTF-8, socket kept open",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) {
         p.send_text("\xC3\x28");
         p.hold_until_client_ends(20s);
       },
       {connecting(2), kOpen,
        R"({"error":"PMEX WebSocket read failed: The WebSocket frame payload was not valid utf8","status":"error","type":"WS_STATUS"})"}},
      {"text cut inside a character and ended by an empty last fragment",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) {
         p.send_frame(0x1, "ok \xE2\x82", false);
         p.send_frame(0x0, "", true);
         p.send_text("[1,2]");
         p.hold_until_client_ends(20s);
       },
       {connecting(2), kOpen,
        R"({"error":"PMEX WebSocket read failed: The WebSocket frame payload was not valid utf8","status":"error","type":"WS_STATUS"})"}},
      {"close frame, socket kept open",
       FakePmexGateway::Select::pmex_session,
       false,
       [](WsPeer& p) {
         p.send_close(4001, "replaced");
         p.hold_until_client_ends(20s);
       },
       {connecting(2), kOpen, R"({"reason":"replaced","status":"closed","type":"WS_STATUS"})"}},
      {"answer selects no subprotocol",
       FakePmexGateway::Select::none,
       false,
       nullptr,
       {connecting(2),
        R"({"error":"PMEX WebSocket connection failed: the server selected none of the offered subprotocols","status":"error","type":"WS_STATUS"})"}},
      {"answer selects one not offered",
       FakePmexGateway::Select::other,
       false,
       nullptr,
       {connecting(2),
        R"({"error":"PMEX WebSocket connection failed: the server selected subprotocol graphql-ws that was not offered","status":"error","type":"WS_STATUS"})"}},
      {"handshake never answered",
       FakePmexGateway::Select::pmex_session,
       true,
       nullptr,
       {connecting(2),
        R"({"error":"PMEX WebSocket connection failed: timed out after 700 ms while connecting","status":"error","type":"WS_STATUS"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.select(c.select);
    gateway_.never_answer_handshake(c.silent);
    gateway_.after_subscribe(c.after);
    const auto before = events().size();
    ASSERT_EQ(start().text, "null");
    wait_end();
    auto all = events();
    expect_sequence(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.want);
  }
}

TEST_F(PmexMarketWs, GatewayRefusalsAndStartRejections) {
  // A wrong Origin or session is refused by the gateway at the upgrade.
  ASSERT_TRUE(h_.pmex().set_session_token("someone-else"));
  ASSERT_EQ(start().text, "null");
  wait_end();
  expect_sequence(events(), {connecting(2),
                             "~{\"error\":\"PMEX WebSocket connection failed: the server refused the "
                             "WebSocket upgrade with HTTP 401"});

  ASSERT_TRUE(h_.pmex().set_session_token(std::nullopt));
  EXPECT_EQ(start().text, "PMEX session is not authenticated");
  ASSERT_TRUE(h_.pmex().set_session_token(gateway_.token));
  EXPECT_EQ(start({" ", ""}).text, "At least one PMEX symbol is required");
  EXPECT_EQ(h_.call("pmex_market_ws_start", {{"symbols", {"A", 1}}}).text,
            "invalid args `symbols` for command `pmex_market_ws_start`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(h_.call("pmex_market_ws_start", {{"symbols", {"A"}}, {"interval", "fast"}}).text,
            "invalid args `interval` for command `pmex_market_ws_start`: invalid type: string \"fast\", expected f64");
}

TEST_F(PmexMarketWs, OverlongSymbolIsRefused) {
  const std::string longest(kMaxPmexSymbolChars, 'S');
  std::vector<std::string> past_the_cap;
  for (int i = 0; i < 200; ++i) past_the_cap.push_back("C" + std::to_string(i));
  past_the_cap.push_back(std::string(100, 'L'));  // ignored: after the 200th symbol
  struct Case {
    std::vector<std::string> symbols;
    std::string answer;
  };
  for (const auto& c : std::vector<Case>{
           {{"GOLD", longest + "S"}, "A PMEX symbol is longer than 64 characters"},
           {{"  " + std::string(20u << 20, 'X') + " "}, "A PMEX symbol is longer than 64 characters"},
           {{"GOLD", "  " + longest + " "}, "null"},
           {{std::string(63, 'S') + "\xC3\xA9"}, "null"},  // 64 characters, 65 bytes
           {past_the_cap, "null"},
       }) {
    EXPECT_EQ(start(c.symbols).text, c.answer);
  }
  EXPECT_EQ(h_.call("pmex_market_ws_stop").text, "null");
}

TEST_F(PmexMarketWs, TwoHundredSymbolCapAndIntervalInTheUrl) {
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back("C" + std::to_string(i));
  ASSERT_EQ(h_.call("pmex_market_ws_start", {{"symbols", many}, {"interval", 1.25}}).text, "null");
  ASSERT_TRUE(h_.log().wait_for(kTick));
  EXPECT_EQ(events().front(), connecting(200));
  EXPECT_EQ(gateway_.server().requests().at(0).target, "/pmex/ws/market?interval=1.25");
  const auto sub = parse_json(gateway_.server().client_texts().at(0)).value();
  ASSERT_EQ(sub["symbols"].size(), 200u);
  EXPECT_EQ(sub["symbols"].back(), "C199");
  EXPECT_EQ(h_.call("pmex_market_ws_stop").text, "null");
}

TEST_F(PmexMarketWs, RefusedStartStillStopsTheRunningStream) {
  ASSERT_EQ(start().text, "null");
  ASSERT_TRUE(h_.log().wait_for(kTick));
  EXPECT_EQ(start({""}).text, "At least one PMEX symbol is required");
  // The gateway sees the client leave; no closing status reaches the page.
  ASSERT_TRUE(gateway_.server().wait_until(
      [&] { return !gateway_.server().close_payloads().empty() || gateway_.server().connections() == 1; }, 5s));
  std::this_thread::sleep_for(200ms);
  expect_sequence(events(), {connecting(2), kOpen, kTick});
  EXPECT_FALSE(h_.registry().state<PmexMarketWsBridge>().slot.running());
}

}  // namespace
}  // namespace qm
