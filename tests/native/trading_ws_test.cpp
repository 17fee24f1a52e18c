/*
 * Plays engines against the trading stream and compares the exact events that each one leads to.
 * Pure tests cover how an engine URL, origin, cursor and cookie become a plan and how a WebSocket
 * URL is split. Stream tests pass such a plan to start_trading_ws with a scripted fake server, and
 * the log then shows the stream's life: connecting, open, messages, perhaps an error, and closed.
 * Command tests go through CommandHarness instead, where a stop or a second start ends the running
 * stream without a "closed" event.
 */
#include "trading_ws/trading_ws.h"

#include <gtest/gtest.h>

#include "fakes/fake_ws_server.h"
#include "net/ws_client.h"
#include "streams_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using fakes::FakeWsServer;
using fakes::WsPeer;
using testing::CommandHarness;
using testing::EventLog;
using testing::expect_sequence;

// Payloads are compared as text, and their object keys come out in alphabetical order, so
// "anonymous" stands before "status" and "type".
constexpr auto kConnectingAnon = R"({"anonymous":true,"status":"connecting","type":"WS_STATUS"})";
constexpr auto kOpen = R"({"status":"open","type":"WS_STATUS"})";
constexpr auto kClosed = R"({"status":"closed","type":"WS_STATUS"})";

// Reads frames until the client's close frame or the end, so the client's answers land.
void drain(WsPeer& peer) {
  // Also ends when no frame comes within two seconds. Reading matters because closing a socket
  // with unread bytes can reset the connection, which the client would see as a read error.
  while (auto f = peer.read_frame(2s)) {
    if (f->opcode == 0x8) return;
  }
}

TEST(TradingWsPlan, UrlCursorOriginAndCookieRules) {
  struct Case {
    std::string engine;
    std::optional<std::string> origin;
    std::optional<std::uint64_t> cursor;
    std::string url;
    std::string sent_origin;
  };
  // In the second row the blanks and all trailing slashes go, https becomes wss, and an empty
  // origin falls back to the engine's own. "AUTO" in any case and with blanks around it means the
  // same fallback. A cursor of 0 is still sent, unlike no cursor.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/", std::nullopt, 42, "ws://127.0.0.1:8080/ws/trading?cursor=42", "http://127.0.0.1:8080"},
      {" https://eng.local:9443/// ", "", std::nullopt, "wss://eng.local:9443/ws/trading", "https://eng.local:9443"},
      {"http://h", "  AUTO ", 0, "ws://h/ws/trading?cursor=0", "http://h"},
      {"http://h", "auto", std::nullopt, "ws://h/ws/trading", "http://h"},
      {"http://h", " \t", std::nullopt, "ws://h/ws/trading", "http://h"},
      {"http://h", "  https://desk.example ", std::nullopt, "ws://h/ws/trading", "https://desk.example"},
  };
  for (const auto& c : cases) {
    auto plan = plan_trading_ws(c.engine, c.origin, c.cursor, std::nullopt);
    ASSERT_TRUE(plan) << c.engine;
    EXPECT_EQ(plan->url, c.url);
    EXPECT_EQ(plan->origin, c.sent_origin);
    EXPECT_FALSE(plan->cookie);
  }
  EXPECT_EQ(plan_trading_ws("  ", std::nullopt, std::nullopt, std::nullopt).error(), "Engine URL is required.");
  EXPECT_EQ(plan_trading_ws("HTTP://h", std::nullopt, std::nullopt, std::nullopt).error(),
            "Engine URL must start with http:// or https://");
  EXPECT_EQ(plan_trading_ws("ws://h", std::nullopt, std::nullopt, std::nullopt).error(),
            "Engine URL must start with http:// or https://");

  EXPECT_EQ(plan_trading_ws("http://h", std::nullopt, std::nullopt, "bramwel_session=a; bramwel_csrf=b")->cookie,
            "bramwel_session=a; bramwel_csrf=b");
  // A byte above 0x7E makes the stream anonymous.
  EXPECT_FALSE(plan_trading_ws("http://h", std::nullopt, std::nullopt, "bramwel_session=caf\xC3\xA9")->cookie);
}

TEST(WsUrl, Parsing) {
  auto t = net::parse_ws_url("ws://127.0.0.1:8080/ws/trading?cursor=1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->host, "127.0.0.1");
  EXPECT_EQ(t->port, "8080");
  EXPECT_EQ(t->host_header, "127.0.0.1:8080");
  EXPECT_EQ(t->resource, "/ws/trading?cursor=1");
  // The brackets of an IPv6 address are dropped for connecting but kept in the Host header. With
  // no port given, wss means 443, and the header leaves that default out.
  auto v6 = net::parse_ws_url("wss://[::1]/x");
  ASSERT_TRUE(v6);
  EXPECT_TRUE(v6->tls);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, "443");
  EXPECT_EQ(v6->host_header, "[::1]");
  // In order: no host, an unclosed bracket, a scheme other than ws or wss, a port above 65535, a
  // fragment, a port with a letter in it, and port 0.
  for (const char* bad :
       {"ws:///ws/trading", "ws://[bad/ws", "http://h/x", "ws://h:99999/", "ws://h/x#frag", "ws://h:8x/", "ws://h:0/"}) {
    EXPECT_FALSE(net::parse_ws_url(bad)) << bad;
  }
}

// Each script plays one engine; the events are the whole life of one stream.
TEST(TradingWsStream, StatusSequences) {
  struct Case {
    std::string name;
    FakeWsServer::Script script;
    std::vector<std::string> want;
  };
  // A stream that fails before the upgrade ends with its error and has neither "open" nor
  // "closed". Once it is open, "closed" comes last, even after a read error.
  const std::vector<Case> cases = {
      {"refused upgrade",
       [](WsPeer& p) {
         if (p.read_request()) p.send_http(403, R"({"error":"forbidden"})");
       },
       {kConnectingAnon, "~{\"error\":\"/ws/trading connect failed: the server refused the WebSocket upgrade with HTTP 403"}},
      {"refused upgrade whose reason is not UTF-8",
       [](WsPeer& p) {
         // Each stray byte turns into its own replacement character, EF BF BD: FF is not valid in
         // UTF-8 at all, and C3 lacks its second byte because "n" follows.
         if (p.read_request()) p.send_raw("HTTP/1.1 403 Forbidd\xFF\xC3n\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       },
       {kConnectingAnon,
        "~{\"error\":\"/ws/trading connect failed: the server refused the WebSocket upgrade with HTTP 403 "
        "Forbidd\xEF\xBF\xBD\xEF\xBF\xBDn\""}},
      {"messages, then a close frame with a reason",
       [](WsPeer& p) {
         auto req = p.read_request();
         if (!req || !p.accept(*req)) return;
         // The keys come back sorted, inside the nested object too, while the array keeps its
         // order 3, 1.
         p.send_text(R"({"type":"order","b":2,"a":{"z":1,"y":[3,1]}})");
         // Text that is not JSON is wrapped as a "raw" message. The binary frame and the ping
         // after it leave no event.
         p.send_text("plain words");
         p.send_binary("\x01\x02");
         p.send_ping("keep");
         // A message in two frames: the first has the text opcode and is not final, the second has
         // the continuation opcode 0 and is. Joined they read {"part":1}, which gives one event.
         p.send_frame(0x1, R"({"part")", false);
         p.send_frame(0x0, R"(:1})", true);
         // A bare number is valid JSON, so it passes through unwrapped.
         p.send_text("42");
         p.send_close(1000, "engine shutting down");
         drain(p);
       },
       {kConnectingAnon, kOpen, R"({"a":{"y":[3,1],"z":1},"b":2,"type":"order"})", R"({"raw":"plain words","type":"raw"})",
        R"({"part":1})", "42", kClosed}},
      {"close frame without a reason",
       [](WsPeer& p) {
         auto req = p.read_request();
         if (!req || !p.accept(*req)) return;
         p.send_close();
         drain(p);
       },
       {kConnectingAnon, kOpen, kClosed}},
      {"connection simply ends",
       [](WsPeer& p) {
         auto req = p.read_request();
         if (!req || !p.accept(*req)) return;
         p.send_text(R"({"type":"snapshot"})");
         // An end of the connection without a close frame still counts as a plain close and adds
         // no error.
         p.close_fin();
       },
       {kConnectingAnon, kOpen, R"({"type":"snapshot"})", kClosed}},
      {"connection reset",
       [](WsPeer& p) {
         auto req = p.read_request();
         if (!req || !p.accept(*req)) return;
         p.send_text(R"({"type":"snapshot"})");
         // A reset can discard data that the client has not read yet, so the pause lets the
         // snapshot arrive first.
         p.pause(100ms);
         p.drop_reset();
       },
       {kConnectingAnon, kOpen, R"({"type":"snapshot"})", "~{\"error\":\"/ws/trading read error: ", kClosed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWsServer server(c.script);
    Runtime rt(2);
    auto log = std::make_shared<EventLog>();
    auto plan = plan_trading_ws(server.http_url(), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(plan);
    auto handle = start_trading_ws(rt, log, *plan);
    // Waiting for the handle instead of a certain event means that a surplus event at the end
    // would be in the log too.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!handle.finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(handle.finished());
    expect_sequence(log->payloads(kTradingEvent), c.want);
  }
}

// Engines that break the protocol or close, then keep the socket open: the stream says
// what happened at once instead of waiting for the engine to end the connection.
TEST(TradingWsStream, ViolationsAndOversizedOriginSayWhatHappened) {
  struct Case {
    std::string name;
    std::function<void(WsPeer&)> send;
    std::optional<std::string> origin;
    std::vector<std::string> want;
  };
  // 81 is a final text frame and 7F says that an eight-byte length follows.
  std::string announce_100_mib = "\x81\x7F";
  // Writes the length with its highest byte first: 100 MiB is 104857600, or 00 00 00 00 06 40 00
  // 00. No payload follows, so the refusal must come from the announced length alone.
  for (int i = 7; i >= 0; --i) announce_100_mib.push_back(static_cast<char>(((100ull << 20) >> (8 * i)) & 0xFF));
  // The invalid text has C3 followed by 28, which is no continuation byte. The origin is 10 times
  // 2^20 characters long, the 10485760 in its message, and that stream fails before the upgrade,
  // so its events stop at the error.
  const std::vector<Case> cases = {
      {"text frame that is not UTF-8",
       [](WsPeer& p) { p.send_text("{\"px\":\"\xC3\x28\"}"); },
       std::nullopt,
       {kConnectingAnon, kOpen,
        R"({"error":"/ws/trading read error: The WebSocket frame payload was not valid utf8","status":"error","type":"WS_STATUS"})",
        kClosed}},
      {"announced 100 MiB frame",
       [&](WsPeer& p) { p.send_raw(announce_100_mib); },
       std::nullopt,
       {kConnectingAnon, kOpen,
        R"({"error":"/ws/trading read error: the server sent a message larger than 16 MiB","status":"error","type":"WS_STATUS"})",
        kClosed}},
      {"close frame", [](WsPeer& p) { p.send_close(1000, "bye"); }, std::nullopt, {kConnectingAnon, kOpen, kClosed}},
      {"10 MB origin",
       nullptr,
       std::string(10u << 20, 'o'),
       {kConnectingAnon,
        R"j({"error":"/ws/trading connect failed: the Origin header is too long to send (10485760 bytes; the limit is 65533)","status":"error","type":"WS_STATUS"})j"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWsServer server([&](WsPeer& p) {
      auto req = p.read_request();
      if (!req || !p.accept(*req)) return;
      // The origin case has no script, and calling an empty std::function would throw.
      if (c.send) c.send(p);
      // Holding the socket open for longer than the five-second wait below shows that the client
      // ends the stream by its own decision.
      p.hold_until_client_ends(20s);
    });
    Runtime rt(2);
    auto log = std::make_shared<EventLog>();
    auto handle = start_trading_ws(rt, log, *plan_trading_ws(server.http_url(), c.origin, std::nullopt, std::nullopt));
    // The last expected event serves as the needle, so the comparison starts when the sequence
    // should be complete.
    EXPECT_TRUE(log->wait_for(c.want.back(), 5s));
    expect_sequence(log->payloads(kTradingEvent), c.want);
    handle.abort();
  }
}

TEST(TradingWsStream, PingIsAnsweredWithTheSamePayload) {
  FakeWsServer server([](WsPeer& p) {
    auto req = p.read_request();
    if (!req || !p.accept(*req)) return;
    p.send_ping("beat-17");
    drain(p);
  });
  Runtime rt(2);
  auto log = std::make_shared<EventLog>();
  auto handle = start_trading_ws(rt, log, *plan_trading_ws(server.http_url(), std::nullopt, std::nullopt, std::nullopt));
  // The answer is looked for on the server's side, because a ping leaves no trace among the
  // events.
  ASSERT_TRUE(server.wait_until([&] { return !server.client_pongs().empty(); }, 5s));
  EXPECT_EQ(server.client_pongs().front(), "beat-17");
  // Aborted before the comparison, so the log no longer changes; an aborted stream adds no
  // "closed".
  handle.abort();
  expect_sequence(log->payloads(kTradingEvent), {kConnectingAnon, kOpen});
}

TEST(TradingWsStream, HalfOpenEngineEndsWithAnErrorWhileAQuietLiveOneStays) {
  struct Case {
    std::string name;
    // Decides between an engine that is merely quiet and one that is gone. Neither sends data of
    // its own; the answer to a ping is the whole difference.
    bool answers_pings;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"silent",
       false,
       {kConnectingAnon, kOpen,
        R"({"error":"/ws/trading read error: the server sent nothing for 400 ms, not even an answer to a keep-alive ping","status":"error","type":"WS_STATUS"})",
        kClosed}},
      {"answers pings", true, {kConnectingAnon, kOpen}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the server, whose script counts into it, so that it outlives the script.
    std::atomic<int> pings = 0;
    FakeWsServer server([&](WsPeer& p) {
      auto req = p.read_request();
      if (!req || !p.accept(*req)) return;
      // Never sends anything of its own and never closes.
      if (!c.answers_pings) return p.pause(10s);
      while (!p.stopping()) {
        auto f = p.read_frame(100ms);
        // Opcode 9 is a ping. It is answered with opcode 0xA, a pong that carries the same
        // payload.
        if (f && f->opcode == 0x9) {
          ++pings;
          p.send_frame(0xA, f->payload);
        }
      }
    });
    Runtime rt(2);
    auto log = std::make_shared<EventLog>();
    auto plan = *plan_trading_ws(server.http_url(), std::nullopt, std::nullopt, std::nullopt);
    // Shortened from the plan's own value so that the test sees the time-out quickly; the 400 ms
    // also appears in the expected error text.
    plan.idle_timeout = 400ms;
    auto handle = start_trading_ws(rt, log, plan);
    if (c.answers_pings) {
      // 1500 ms is more than three idle time-outs, so the stream survives because of the answered
      // pings and not because too little time has passed.
      std::this_thread::sleep_for(1500ms);
      EXPECT_GE(pings.load(), 2);
    } else {
      EXPECT_TRUE(log->wait_for("\"closed\"", 5s));
    }
    handle.abort();
    expect_sequence(log->payloads(kTradingEvent), c.want);
  }
}

TEST(TradingWsStream, UnusableUrlAndRefusedConnection) {
  Runtime rt(2);
  auto log = std::make_shared<EventLog>();
  // Built by hand, because plan_trading_ws is not needed to get an unusable URL to the stream's
  // start.
  TradingWsPlan bad{"ws://[bad/ws/trading", std::nullopt, "http://x"};
  auto h1 = start_trading_ws(rt, log, bad);
  // The handle is finished on return: this failure is reported within the call, without waiting
  // for a connection attempt.
  EXPECT_TRUE(h1.finished());

  // A port with nobody listening: bind, take the number, close.
  std::uint16_t port = 0;
  {
    // The server goes away at the end of the block and frees its port, so the next connection is
    // refused.
    FakeWsServer gone([](WsPeer&) {});
    port = gone.port();
  }
  auto h2 = start_trading_ws(
      rt, log, *plan_trading_ws("http://127.0.0.1:" + std::to_string(port), std::nullopt, std::nullopt, std::nullopt));
  // The first stream's error says "Invalid WS URL", so this text can match the second stream
  // alone. Both write to one log, which is why the expected list holds two lives in a row.
  ASSERT_TRUE(log->wait_for("connect failed"));
  expect_sequence(log->payloads(kTradingEvent), {kConnectingAnon, "~{\"error\":\"Invalid WS URL: ", kConnectingAnon,
                                                 "~{\"error\":\"/ws/trading connect failed: "});
}

TEST(TradingWsStream, HandshakeCarriesOnlyTheChosenHeaders) {
  FakeWsServer server([](WsPeer& p) {
    auto req = p.read_request();
    if (req && p.accept(*req)) drain(p);
  });
  CommandHarness h;
  // Two cookies are stored before the start, so this stream is not anonymous. The attributes after
  // the first semicolon must not reach the server.
  h.oms().absorb_set_cookies({"bramwel_session=v1.abc; Path=/; HttpOnly", "bramwel_csrf=tok"});
  auto started =
      h.call("trading_ws_start", {{"engineUrl", server.http_url() + "/"}, {"origin", " https://desk "}, {"cursor", 7}});
  ASSERT_TRUE(started.ok) << started.text;
  EXPECT_EQ(started.text, "null");
  // Once the stream is open the server has read the request, so requests() can be checked without
  // a race.
  ASSERT_TRUE(h.log().wait_for("\"open\""));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& req = requests[0];
  EXPECT_EQ(req.target, "/ws/trading?cursor=7");
  std::vector<std::string> names;
  for (const auto& [n, v] : req.headers) names.push_back(n);
  // The comparison covers names and order, so an additional header such as User-Agent would fail
  // it.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Upgrade", "Connection", "Sec-WebSocket-Key", "Sec-WebSocket-Version",
                                             "Cookie", "Origin"}));
  EXPECT_EQ(req.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  // Each stored cookie goes out under two names with the same value, the bramwel_ one directly
  // followed by its lorivant_ twin.
  EXPECT_EQ(req.header("Cookie"), "bramwel_session=v1.abc; lorivant_session=v1.abc; bramwel_csrf=tok; lorivant_csrf=tok");
  EXPECT_EQ(req.header("Origin"), "https://desk");
  EXPECT_EQ(h.log().payloads(kTradingEvent).front(), R"({"anonymous":false,"status":"connecting","type":"WS_STATUS"})");
  EXPECT_TRUE(h.call("trading_ws_stop").ok);
}

TEST(TradingWsCommands, ArgumentsAndRefusals) {
  CommandHarness h;
  // The refusal names the argument and the command. A negative number counts as an invalid value,
  // a fraction as an invalid type.
  EXPECT_EQ(h.call("trading_ws_start", {{"engineUrl", "http://h"}, {"cursor", -1}}).text,
            "invalid args `cursor` for command `trading_ws_start`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(h.call("trading_ws_start", {{"engineUrl", "http://h"}, {"cursor", 1.5}}).text,
            "invalid args `cursor` for command `trading_ws_start`: invalid type: floating point `1.5`, expected u64");
  // Once blanks and slashes are removed nothing is left, so this counts as a missing URL.
  EXPECT_EQ(h.call("trading_ws_start", {{"engineUrl", " / "}}).text, "Engine URL is required.");
  EXPECT_EQ(h.call("trading_ws_start", {{"engineUrl", "HTTP://h"}}).text, "Engine URL must start with http:// or https://");
  // Stopping without a running stream is no error, and doing it again changes nothing.
  EXPECT_EQ(h.call("trading_ws_stop").text, "null");
  EXPECT_EQ(h.call("trading_ws_stop").text, "null");
  // Refused starts must not even publish "connecting".
  EXPECT_EQ(h.log().size(), 0u);
}

// A flooding engine: every frame says which connection it came from.
void flood(WsPeer& p) {
  auto req = p.read_request();
  if (!req || !p.accept(*req)) return;
  // The numbering starts at 0 for each connection, so "conn" and "n" together identify a frame.
  for (int n = 0; !p.stopping(); ++n) {
    if (!p.send_text(R"({"conn":)" + std::to_string(p.index()) + R"(,"n":)" + std::to_string(n) + "}")) return;
  }
}

TEST(TradingWsCommands, StopAndReplaceDuringAFloodPublishNothingMore) {
  FakeWsServer server(flood);
  CommandHarness h;
  ASSERT_TRUE(h.call("trading_ws_start", {{"engineUrl", server.http_url()}}).ok);
  // Waits until the flood is well under way, so that the replacement falls in the middle of
  // publishing.
  ASSERT_TRUE(h.log().wait_for_count(2000, 10s));

  // Replaced by the next start: nothing of connection 1 after the new "connecting".
  ASSERT_TRUE(h.call("trading_ws_start", {{"engineUrl", server.http_url()}}).ok);
  ASSERT_TRUE(h.log().wait_for(R"({"conn":2,"n":1000})", 10s));
  auto events = h.log().payloads(kTradingEvent);
  // The search starts at the second event because the first one is the "connecting" of connection
  // 1. What it finds marks the replacement.
  const auto second = std::find(events.begin() + 1, events.end(), kConnectingAnon);
  ASSERT_NE(second, events.end());
  // The comma in the needle keeps a connection number such as 10 from matching.
  for (auto it = second; it != events.end(); ++it) EXPECT_EQ(it->find(R"("conn":1,)"), std::string::npos) << *it;
  // A replaced stream ends silently: a "closed" from it would look to a listener like the end of
  // the new one.
  EXPECT_EQ(std::count(events.begin(), events.end(), kClosed), 0);

  // Stopped: the count is final once the stop has answered.
  ASSERT_EQ(h.call("trading_ws_stop").text, "null");
  // Taken after the stop has answered, so a frame published during the 300 ms that follow would
  // change the count.
  const auto after_stop = h.log().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(h.log().size(), after_stop);
  events = h.log().payloads(kTradingEvent);
  // The last event is still a frame of connection 2, so the stop added no status of its own.
  EXPECT_NE(events.back().find(R"("conn":2)"), std::string::npos);
  EXPECT_EQ(std::count(events.begin(), events.end(), kClosed), 0);
  EXPECT_FALSE(h.registry().state<TradingWsBridge>().slot.running());
}

}  // namespace
}  // namespace qm
