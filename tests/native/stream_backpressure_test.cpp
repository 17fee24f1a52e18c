// A page slower than its peer: each stream stops reading once the events it published
// wait untaken, keeps what waits bounded, and loses nothing when the page catches up.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_pmex_gateway.h"
#include "fakes/fake_sse_server.h"
#include "fakes/fake_ws_server.h"
#include "pmex_ws/pmex_market_ws.h"
#include "streams_support.h"
#include "trading_ws/trading_ws.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::CommandHarness;

// One message is 116 to 120 bytes, so a full run is about 2.4 MB against a limit of 64 KiB. The
// limit is reached after some 550 messages, long before the peer is done.
constexpr int kMessages = 20000;
constexpr std::size_t kLimit = 64u << 10;
const std::string kPad(100, 'x');

// For n = 7 this gives {"n":7,"pad":"xxx..."} with 100 x. The keys are already sorted, so the
// published text can be compared with it directly.
std::string message(int n) { return R"({"n":)" + std::to_string(n) + R"(,"pad":")" + kPad + "\"}"; }

void send_all(fakes::WsPeer& peer) {
  for (int n = 0; n < kMessages; ++n) {
    // Sending fails once the client has gone, as after a stop, and the peer then gives up quietly.
    if (!peer.send_text(message(n))) return;
  }
  peer.send_close(1000, "done");
  // Until the client's close answer, so the connection ends with the handshake.
  while (auto frame = peer.read_frame()) {
    if (frame->opcode == 0x8) return;
  }
}

struct StreamKind {
  std::string name, event, start, stop;
  std::string last;  // the status that ends the stream after the last message
};

// Three peers offer the same numbered messages, each over its own protocol, so one test body can
// loop over the stream kinds and differ just in names and start arguments.
class StreamBackpressure : public ::testing::Test {
 protected:
  StreamBackpressure()
      : engine_([](fakes::WsPeer& p) {
          auto req = p.read_request();
          if (req && p.accept(*req)) send_all(p);
        }),
        oms_(sse_script()) {
    gateway_.after_subscribe(send_all);
    EXPECT_TRUE(h_.pmex().set_base_url(gateway_.base_url()));
    EXPECT_TRUE(h_.pmex().set_session_token(gateway_.token));
    // oms_sse_start wants a session; a csrf value is enough for that here.
    h_.oms().set_csrf("csrf-1");
  }
  static fakes::SseScript sse_script() {
    std::vector<std::string> pieces;
    // Makes 200 pieces of 100 events. A piece is under 13 KB, well below the limit, so a single
    // read cannot overshoot it by much.
    for (int n = 0; n < kMessages; n += 100) {
      std::string piece;
      for (int i = n; i < n + 100; ++i) piece += "data: " + message(i) + "\n\n";
      pieces.push_back(std::move(piece));
    }
    return {200, std::move(pieces), 0ms, fakes::SseScript::End::clean};
  }
  static std::vector<StreamKind> kinds() {
    return {
        {"trading", "engine-trading", "trading_ws_start", "trading_ws_stop", R"({"status":"closed","type":"WS_STATUS"})"},
        {"pmex", std::string(kPmexMarketEvent), "pmex_market_ws_start", "pmex_market_ws_stop",
         R"({"reason":"done","status":"closed","type":"WS_STATUS"})"},
        {"sse", "oms-sse", "oms_sse_start", "oms_sse_stop", R"({"status":"closed","type":"SSE_STATUS"})"},
    };
  }
  Json start_args(const StreamKind& k) {
    if (k.name == "trading") return {{"engineUrl", engine_.http_url()}};
    if (k.name == "pmex") return {{"symbols", {"GOLD"}}};
    return {{"serverUrl", oms_.base_url()}};
  }
  std::vector<std::string> data_of(const StreamKind& k) {
    std::vector<std::string> out;
    for (auto& p : h_.log().payloads(k.event)) {
      // Status events begin with other keys, so this prefix picks out the numbered messages.
      if (p.starts_with(R"({"n":)")) out.push_back(std::move(p));
    }
    return out;
  }
  // Waits until messages came and then stopped for a while: the stream no longer reads.
  void wait_until_still(const StreamKind& k) {
    std::size_t last = 0;
    // Two equal counts above zero, 150 ms apart, mean still. After 100 rounds it returns without
    // failing, and the checks on the held count have to catch a stream that never paused.
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(150ms);
      const std::size_t now = data_of(k).size();
      if (now == last && now > 0) return;
      last = now;
    }
  }

  fakes::FakeWsServer engine_;
  fakes::FakeSseServer oms_;
  fakes::FakePmexGateway gateway_;
  CommandHarness h_;
};

TEST_F(StreamBackpressure, AHeldStreamWaitsBoundedThenDeliversEveryMessageInOrder) {
  for (const auto& k : kinds()) {
    // Each kind gets a fresh backlog, so nothing left waiting by the previous stream counts
    // against it.
    auto backlog = Backlog::create(kLimit);
    h_.log().hold_in(backlog);
    const auto before = h_.log().payloads(k.event).size();
    ASSERT_TRUE(h_.call(k.start, start_args(k)).ok) << k.name;
    wait_until_still(k);
    const auto held = data_of(k).size();
    EXPECT_GT(held, 0u) << k.name;
    // A tenth is 2000 messages, several times what the limit lets through, yet far from the whole
    // run.
    EXPECT_LT(held, static_cast<std::size_t>(kMessages) / 10) << k.name << ": the stream read on";
    // One read past the bound at most (a message, or a piece of the event stream).
    EXPECT_LE(backlog->pending(), 2 * kLimit) << k.name;

    h_.log().take_all();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The 3 are the status events around the messages: connecting, open or live, and closed.
    while (h_.log().payloads(k.event).size() < before + kMessages + 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    const auto data = data_of(k);
    // The size is asserted first because the next loop indexes data up to kMessages - 1.
    ASSERT_EQ(data.size(), static_cast<std::size_t>(kMessages)) << k.name;
    for (int n = 0; n < kMessages; ++n) ASSERT_EQ(data[n], message(n)) << k.name;
    EXPECT_EQ(h_.log().payloads(k.event).back(), k.last) << k.name;
    ASSERT_TRUE(h_.call(k.stop).ok);
  }
}

TEST_F(StreamBackpressure, AStopEndsAHeldStreamAtOnceAndSilently) {
  for (const auto& k : kinds()) {
    h_.log().hold_in(Backlog::create(kLimit));
    ASSERT_TRUE(h_.call(k.start, start_args(k)).ok) << k.name;
    wait_until_still(k);
    // Posted instead of called, so the wait can be limited: a stop that waited for room in the
    // backlog would show up as a timeout.
    auto stopped = h_.post(k.stop, Json::object(), k.name + "-stop");
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << k.name;
    // Counted before room is made, so an event published by a stream that was merely waiting would
    // raise the number.
    const auto count = h_.log().size();
    h_.log().take_all();
    std::this_thread::sleep_for(200ms);
    const auto all = h_.log().all();
    EXPECT_EQ(all.size(), count) << k.name << ": the stopped stream published after room came";
    if (!all.empty()) {
      // The stop's answer is logged under its tag, and being last it proves that no event followed
      // it.
      EXPECT_EQ(all.back().second, k.name + "-stop") << k.name;
    }
  }
}

// The idle timer must not run while the stream itself has stopped reading. The page holds it for 1
// s, five times the 200 ms limit, and a timer that ran on would end it with an error.
TEST(StreamBackpressureIdle, WaitingForThePageIsNoSilenceOfThePeer) {
  fakes::FakeWsServer engine([](fakes::WsPeer& p) {
    auto req = p.read_request();
    if (req && p.accept(*req)) send_all(p);
  });
  Runtime runtime(2);
  auto log = std::make_shared<testing::EventLog>();
  log->hold_in(Backlog::create(kLimit));
  auto plan = plan_trading_ws(engine.http_url(), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(plan);
  plan->idle_timeout = 200ms;
  auto handle = start_trading_ws(runtime, log, *plan);
  ASSERT_TRUE(log->wait_for(R"({"n":0,)"));
  // Held for several idle times, then the page takes everything.
  std::this_thread::sleep_for(1s);
  log->take_all();
  ASSERT_TRUE(log->wait_for(R"("status":"closed")", 30s));
  const auto payloads = log->payloads("engine-trading");
  ASSERT_EQ(payloads.size(), static_cast<std::size_t>(kMessages) + 3);
  // Entries 0 and 1 are the connecting and open statuses, so message n sits at n + 2 and the last
  // one, 19999, at 20001.
  EXPECT_EQ(payloads[kMessages + 1], message(kMessages - 1));
  for (const auto& p : payloads) EXPECT_EQ(p.find("\"error\""), std::string::npos) << p;
  handle.abort();
}

}  // namespace
}  // namespace qm
