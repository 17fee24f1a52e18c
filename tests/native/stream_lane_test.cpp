// Start and stop commands of one stream kind take effect in the order they were sent,
// and a stop answers only once its stream has gone silent.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_pmex_gateway.h"
#include "fakes/fake_sse_server.h"
#include "fakes/fake_ws_server.h"
#include "pmex_ws/pmex_market_ws.h"
#include "streams_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::CommandHarness;

// Has no end of its own: it sends until the server shuts down or the client has gone, so a stream
// fed by it runs until it is stopped.
void flood(fakes::WsPeer& peer) {
  for (int n = 0; !peer.stopping(); ++n) {
    if (!peer.send_text(R"({"n":)" + std::to_string(n) + "}")) return;
  }
}

// One flooding peer per stream kind and the calls that start and stop it.
struct StreamKind {
  std::string name;
  std::string event;
  std::string start;
  std::string stop;
  // Each bridge is a different type in the registry, so the check is wrapped in a function to let
  // one loop serve the three kinds.
  std::function<bool(const Registry&)> running;
};

class StreamLanes : public ::testing::Test {
 protected:
  StreamLanes()
      : engine_([](fakes::WsPeer& p) {
          auto req = p.read_request();
          if (req && p.accept(*req)) flood(p);
        }),
        oms_(sse_flood()) {
    gateway_.after_subscribe(flood);
    EXPECT_TRUE(h_.pmex().set_base_url(gateway_.base_url()));
    EXPECT_TRUE(h_.pmex().set_session_token(gateway_.token));
    h_.oms().set_csrf("csrf-1");
  }
  static fakes::SseScript sse_flood() {
    std::string piece;
    for (int i = 0; i < 64; ++i) piece += "data: {\"n\":" + std::to_string(i) + "}\n\n";
    // 4000 pieces of 64 events make 256,000, and the connection is then held open, so this stream
    // does not close by itself either.
    return {200, std::vector<std::string>(4000, piece), 0ms, fakes::SseScript::End::hold};
  }
  std::vector<StreamKind> kinds() {
    return {
        {"trading", "engine-trading", "trading_ws_start", "trading_ws_stop",
         [](const Registry& r) { return r.state<TradingWsBridge>().slot.running(); }},
        {"pmex", std::string(kPmexMarketEvent), "pmex_market_ws_start", "pmex_market_ws_stop",
         [](const Registry& r) { return r.state<PmexMarketWsBridge>().slot.running(); }},
        {"sse", "oms-sse", "oms_sse_start", "oms_sse_stop",
         [](const Registry& r) { return r.state<SseBridge>().slot.running(); }},
    };
  }
  Json start_args(const StreamKind& k) {
    if (k.name == "trading") return {{"engineUrl", engine_.http_url()}};
    if (k.name == "pmex") return {{"symbols", {"GOLD"}}};
    return {{"serverUrl", oms_.base_url()}};
  }
  // Events of `event` logged after the answer tagged `tag`.
  std::size_t events_after(const std::string& tag, const std::string& event) {
    // Works on one copy of the log, in which answers and events share a single order; that order
    // is what shows whether an event came after the stop answered.
    const auto all = h_.log().all();
    std::size_t count = 0;
    bool seen = false;
    for (const auto& [e, p] : all) {
      if (e == "answer" && p == tag) {
        seen = true;
        // Starting again at each match means that the last answer with this tag counts.
        count = 0;
      } else if (seen && e == event) {
        ++count;
      }
    }
    // Without this check a tag that was never logged would return 0 and look like silence.
    EXPECT_TRUE(seen) << tag;
    return count;
  }
  void wait_events(const std::string& event, std::size_t n) {
    // Gives up after 10 seconds without a failure of its own; callers use it just to let the flood
    // get going.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (h_.log().payloads(event).size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  }

  fakes::FakeWsServer engine_;
  fakes::FakeSseServer oms_;
  fakes::FakePmexGateway gateway_;
  CommandHarness h_;
};

TEST_F(StreamLanes, OverlappingStopsBothAnswerAfterTheFloodIsSilent) {
  for (const auto& k : kinds()) {
    for (int round = 0; round < 8; ++round) {
      const auto before = h_.log().payloads(k.event).size();
      ASSERT_TRUE(h_.call(k.start, start_args(k)).ok) << k.name;
      // The log is not emptied between rounds, so the 500 events are counted from where this round
      // began.
      wait_events(k.event, before + 500);
      // The round number keeps the tags unique, as answers from earlier rounds are still in the
      // log.
      const std::string a = k.name + "-a" + std::to_string(round), b = k.name + "-b" + std::to_string(round);
      auto first = h_.post(k.stop, Json::object(), a);
      // Sent without waiting for the first stop. It may find the stream already stopping, but must
      // still answer "null", and not before the silence.
      auto second = h_.post(k.stop, Json::object(), b);
      ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
      ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
      EXPECT_EQ(first.get().text, "null");
      EXPECT_EQ(second.get().text, "null");
      // Gives a late event time to reach the log. The count has to be taken before the next round
      // starts, since that round's events would also follow these tags.
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(events_after(a, k.event), 0u) << k.name << " round " << round;
      EXPECT_EQ(events_after(b, k.event), 0u) << k.name << " round " << round;
    }
  }
}

TEST_F(StreamLanes, StartsAndStopsSentTogetherEndStopped) {
  for (const auto& k : kinds()) {
    std::vector<std::future<Answer>> answers;
    // Twelve commands go out without waiting for an answer. Taken in order, the last one is a
    // stop; if a start overtook it, a stream would be left running.
    for (int i = 0; i < 6; ++i) {
      answers.push_back(h_.post(k.start, start_args(k)));
      answers.push_back(h_.post(k.stop, Json::object(), k.name + "-stop" + std::to_string(i)));
    }
    for (auto& f : answers) {
      ASSERT_EQ(f.wait_for(10s), std::future_status::ready) << k.name;
      const auto answer = f.get();
      EXPECT_TRUE(answer.ok) << k.name << ": " << answer.text;
    }
    EXPECT_FALSE(k.running(h_.registry())) << k.name << ": a stream outlived the last stop";
    std::this_thread::sleep_for(100ms);
    // i runs from 0 to 5, so "-stop5" tags the final stop.
    EXPECT_EQ(events_after(k.name + "-stop5", k.event), 0u) << k.name;
  }
}

}  // namespace
}  // namespace qm
