#include "net/ws_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "fakes/fake_ws_server.h"

namespace qm::net {
namespace {

using namespace std::chrono_literals;
using fakes::FakeWsServer;
using fakes::WsPeer;

// What one session reported, in order: "open", "text:…", "close:reason", "end",
// "error:<step>:text".
class Outcomes {
 public:
  WsCallbacks callbacks() {
    WsCallbacks c;
    c.on_open = [this] { add("open"); };
    c.on_text = [this](std::string t) { add("text:" + t); };
    c.on_close_frame = [this](std::string r) { add("close:" + r); };
    c.on_end = [this] { add("end"); };
    c.on_error = [this](Error e) { add("error:" + std::to_string(static_cast<int>(e.step)) + ":" + e.text); };
    return c;
  }
  // Waits for the outcome that ends the session.
  bool wait_end(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout,
                        [&] { return !got_.empty() && got_.back() != "open" && !got_.back().starts_with("text:"); });
  }
  std::vector<std::string> got() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  void add(std::string s) {
    std::lock_guard lock(mutex_);
    got_.push_back(std::move(s));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> got_;
};

std::string step_text(Step step, const std::string& text) {
  return "error:" + std::to_string(static_cast<int>(step)) + ":" + text;
}

bool wait_finished(const TaskHandle& h, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!h.finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return h.finished();
}

std::string frame_head(unsigned char opcode, std::uint64_t length) {
  std::string out(1, static_cast<char>(0x80 | opcode));
  out.push_back(127);
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return out;
}

// A peer that breaks the protocol, or closes, and then keeps its socket open: the outcome
// arrives at once, the client sends its close frame, and the connection ends within the
// closing bound although the peer never ends it.
TEST(WsClientClosing, OutcomeAtOnceAndABoundedClosingHandshake) {
  struct Case {
    std::string name;
    std::function<void(WsPeer&)> send;
    std::string outcome;
    std::string close_code;  // the client's close frame, first two bytes
  };
  const std::vector<Case> cases = {
      {"text frame that is not UTF-8", [](WsPeer& p) { p.send_text("price \xC3\x28"); },
       step_text(Step::receive, "The WebSocket frame payload was not valid utf8"), "\x03\xEF"},
      {"announced 100 MiB frame", [](WsPeer& p) { p.send_raw(frame_head(0x1, 100u << 20)); },
       step_text(Step::receive, "the server sent a message larger than 16 MiB"), "\x03\xF1"},
      {"close frame", [](WsPeer& p) { p.send_close(1001, "going away"); }, "close:going away", "\x03\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> client_ended = false;
    FakeWsServer server([&](WsPeer& p) {
      auto req = p.read_request();
      if (!req || !p.accept(*req)) return;
      c.send(p);
      client_ended = p.hold_until_client_ends(20s);
    });
    Runtime rt(2);
    Outcomes out;
    WsOptions options;
    options.url = server.ws_url() + "/s";
    options.close_timeout = 300ms;
    auto handle = start_ws_session(rt, std::make_shared<CancelToken>(), options, out.callbacks());
    ASSERT_TRUE(out.wait_end());
    EXPECT_EQ(out.got(), (std::vector<std::string>{"open", c.outcome}));
    EXPECT_TRUE(wait_finished(handle, 5s));
    ASSERT_TRUE(server.wait_until([&] { return client_ended.load(); }, 5s));
    const auto closes = server.close_payloads();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].substr(0, 2), c.close_code);
  }
}

TEST(WsClientSend, FirstMessageToAPeerThatNeverReadsIsBoundedLikeTheConnect) {
  FakeWsServer server([](WsPeer& p) {
    auto req = p.read_request();
    if (req && p.accept(*req)) p.pause(20s);
  });
  Runtime rt(2);
  Outcomes out;
  WsOptions options;
  options.url = server.ws_url() + "/s";
  options.connect_timeout = 500ms;
  options.close_timeout = 200ms;
  options.first_message = std::string(32u << 20, 'x');  // more than the socket buffers hold
  auto handle = start_ws_session(rt, std::make_shared<CancelToken>(), options, out.callbacks());
  ASSERT_TRUE(out.wait_end());
  EXPECT_EQ(out.got(), (std::vector<std::string>{step_text(Step::send, "timed out after 500 ms while sending")}));
  EXPECT_TRUE(wait_finished(handle, 5s));
}

// Pings without end, never reading the pongs: the client's writes wait until the idle
// time runs out, and the text says the server stopped reading.
TEST(WsClientIdle, PeerThatFloodsPingsWithoutReading) {
  FakeWsServer server([](WsPeer& p) {
    auto req = p.read_request();
    if (!req || !p.accept(*req)) return;
    const std::string payload(125, 'p');
    while (!p.stopping() && p.send_ping(payload)) {
    }
  });
  Runtime rt(2);
  Outcomes out;
  WsOptions options;
  options.url = server.ws_url() + "/s";
  options.idle_timeout = 400ms;
  auto handle = start_ws_session(rt, std::make_shared<CancelToken>(), options, out.callbacks());
  ASSERT_TRUE(out.wait_end(10s));
  EXPECT_EQ(out.got(),
            (std::vector<std::string>{
                "open", step_text(Step::receive, "the server stopped reading: nothing could be sent to it for 400 ms")}));
  handle.abort();
}

std::string text_frame(std::string_view payload) {
  std::string out(1, static_cast<char>(0x81));
  if (payload.size() < 126) {
    out.push_back(static_cast<char>(payload.size()));
  } else {
    out.push_back(126);
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
  }
  out.append(payload);
  return out;
}

// The batches one session handed over, in order; the peer's thread may wait on them.
class Batches {
 public:
  WsCallbacks callbacks() {
    WsCallbacks callbacks;
    callbacks.on_texts = [this](std::vector<std::string> texts) {
      std::lock_guard lock(mutex_);
      received_ += texts.size();
      batches_.push_back(std::move(texts));
      cv_.notify_all();
    };
    return callbacks;
  }
  bool wait_received(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 5s, [&] { return received_ >= n; });
  }
  std::vector<std::vector<std::string>> got() {
    std::lock_guard lock(mutex_);
    return batches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::vector<std::string>> batches_;
  std::size_t received_ = 0;
};

// Messages that arrive together are handed over together, in order, and nothing waits
// past the gather time once the peer falls silent, however much came at once.
TEST(WsClientBatches, WhatArrivedGoesOverBeforeTheNextWait) {
  struct Case {
    std::string name;
    int count;
    std::size_t pad;
  };
  for (const auto& c : std::vector<Case>{{"a small burst", 50, 10}, {"more than one hand-over holds", 200, 1000}}) {
    SCOPED_TRACE(c.name);
    const auto message = [&](int n) { return std::to_string(n) + ":" + std::string(c.pad, 'x'); };
    Batches batches;
    FakeWsServer server([&](WsPeer& p) {
      auto req = p.read_request();
      if (!req || !p.accept(*req)) return;
      std::string burst;
      for (int n = 0; n < c.count; ++n) burst += text_frame(message(n));
      p.send_raw(burst);
      // Silent and open: only the hand-over before the wait can deliver the burst.
      p.pause(20s);
    });
    Runtime rt(2);
    WsOptions options;
    options.url = server.ws_url() + "/s";
    auto token = std::make_shared<CancelToken>();
    auto handle = start_ws_session(rt, token, options, batches.callbacks());
    ASSERT_TRUE(batches.wait_received(static_cast<std::size_t>(c.count)));
    handle.abort();
    const auto got = batches.got();
    int n = 0;
    for (const auto& batch : got) {
      std::size_t bytes = 0;
      for (const auto& text : batch) {
        ASSERT_EQ(text, message(n++));
        bytes += text.size();
      }
      EXPECT_LT(bytes, kWsMaxHeldBytes + message(0).size() + 8);
    }
    EXPECT_EQ(n, c.count);
    if (c.pad < 100) {
      EXPECT_EQ(got.size(), 1u) << "one read brought them all";
    } else {
      EXPECT_GT(got.size(), 1u);
    }
  }
}

// Messages the peer writes one by one within the gather time go over as one hand-over;
// what is held goes once the gather time is up although the peer stays silent, and what
// comes later starts a hand-over of its own.
TEST(WsClientBatches, WhatComesWithinTheGatherGoesOverTogether) {
  struct Case {
    std::string name;
    std::chrono::microseconds gather;
    // Messages the peer writes, each alone, a few milliseconds apart; a group after the
    // first waits until the client has handed over everything before it.
    std::vector<std::vector<std::string>> groups;
  };
  const std::vector<Case> cases{
      {"a burst in separate writes", 500ms, {{"a", "b", "c", "d"}}},
      {"a lone message, then a later burst", 200ms, {{"a"}, {"b", "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Batches batches;
    FakeWsServer server([&](WsPeer& p) {
      auto req = p.read_request();
      if (!req || !p.accept(*req)) return;
      std::size_t sent = 0;
      for (const auto& group : c.groups) {
        if (!batches.wait_received(sent)) return;
        for (const auto& text : group) {
          p.send_text(text);
          p.pause(5ms);
        }
        sent += group.size();
      }
      // Silent and open: only the end of the gather can deliver what is held.
      p.pause(20s);
    });
    Runtime rt(2);
    WsOptions options;
    options.url = server.ws_url() + "/s";
    options.gather = c.gather;
    auto token = std::make_shared<CancelToken>();
    auto handle = start_ws_session(rt, token, options, batches.callbacks());
    std::size_t total = 0;
    for (const auto& group : c.groups) total += group.size();
    ASSERT_TRUE(batches.wait_received(total));
    handle.abort();
    EXPECT_EQ(batches.got(), c.groups);
  }
}

TEST(WsClientHeaders, ValueOverTheLimitIsRefusedByName) {
  FakeWsServer server([](WsPeer& p) {
    auto req = p.read_request();
    if (req && p.accept(*req)) p.hold_until_client_ends(5s);
  });
  Runtime rt(2);
  struct Case {
    std::size_t size;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {10u << 20, step_text(Step::handshake, "the Origin header is too long to send (10485760 bytes; the limit is 65533)")},
           {kWsMaxHeaderValueBytes + 1,
            step_text(Step::handshake, "the Origin header is too long to send (65534 bytes; the limit is 65533)")},
           {kWsMaxHeaderValueBytes, "open"},
       }) {
    SCOPED_TRACE(c.size);
    Outcomes out;
    WsOptions options;
    options.url = server.ws_url() + "/s";
    options.headers = {{"Origin", std::string(c.size, 'o')}};
    auto token = std::make_shared<CancelToken>();
    auto handle = start_ws_session(rt, token, options, out.callbacks());
    if (c.want == "open") {
      ASSERT_TRUE(server.wait_until([&] { return !out.got().empty(); }, 5s));
      EXPECT_EQ(server.requests().at(0).header("Origin").value_or("").size(), c.size);
      handle.abort();
    } else {
      ASSERT_TRUE(out.wait_end());
    }
    EXPECT_EQ(out.got(), (std::vector<std::string>{c.want}));
  }
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace qm::net
