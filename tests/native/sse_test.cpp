/*
 * Covers the event stream from its smallest parts up to the whole command. The first tests call
 * the helpers directly: percent encoding, the data taken from one block, and the framer that cuts
 * received bytes into blocks at "\n\n". The fixture tests then start streams against a fake HTTP
 * server, mostly with oms_sse_start, and compare the published events with the expected text.
 * Within one such test the harness keeps its log, cookies and stream slot from run to run, so a
 * test that runs twice sees the earlier events too. A start answers before its stream has ended,
 * so the tests wait for the slot to fall idle, or for a certain event, before they look at the
 * log.
 */
#include "net/url.h"
#include "sse/sse_stream.h"

#include <gtest/gtest.h>

#include "fakes/fake_sse_server.h"
#include "streams_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using fakes::FakeSseServer;
using fakes::SseScript;
using testing::CommandHarness;
using testing::EventLog;
using testing::expect_sequence;

// Events are compared as text, so the keys stand in the sorted order in which they are published.
constexpr auto kConnecting = R"({"status":"connecting","type":"SSE_STATUS"})";
constexpr auto kLive = R"({"status":"live","type":"SSE_STATUS"})";
constexpr auto kClosed = R"({"status":"closed","type":"SSE_STATUS"})";

// Encoding works on bytes: é is C3 A9 and becomes %C3%A9. A space becomes %20 rather than "+", and
// a real "+" becomes %2B, so the two stay apart. "*" passes unchanged, which the URL for an absent
// symbol list relies on.
TEST(SsePercentEncoding, QueryValue) {
  EXPECT_EQ(net::percent_encode_component("*"), "*");
  EXPECT_EQ(net::percent_encode_component("HBL,OGDC"), "HBL%2COGDC");
  EXPECT_EQ(net::percent_encode_component("a b\xC3\xA9-._~"), "a%20b%C3%A9-._~");
  EXPECT_EQ(net::percent_encode_component("&=?/#+%"), "%26%3D%3F%2F%23%2B%25");
  EXPECT_EQ(sse_stream_url("http://oms", std::nullopt), "http://oms/api/ws?symbols=*");
  EXPECT_EQ(sse_stream_url("http://oms", ""), "http://oms/api/ws?symbols=");
}

// A line counts if it starts exactly with "data:", so a leading space, a capital D or a missing
// colon rules it out. White space after the colon is dropped, here even a tab and U+3000. nullopt
// means that no data line was found, which differs from a data line with nothing in it.
TEST(SseBlockData, LineRules) {
  struct Case {
    std::string block;
    std::optional<std::string> data;
  };
  // Lines end at "\n", and a "\r" just before it goes too. In "data: a\r\ndata: b\r" the last "\r"
  // has no "\n" after it, so it stays and the result is "a\nb\r".
  const std::vector<Case> cases = {
      {"data: {\"a\":1}", "{\"a\":1}"},
      {"data: one\ndata: two", "one\ntwo"},
      {"data:\t \u3000spaced", "spaced"},
      {"data:", ""},
      {"data:\ndata: x", "\nx"},
      {"event: tick", std::nullopt},
      {": comment", std::nullopt},
      {"data", std::nullopt},
      {"Data: x", std::nullopt},
      {" data: x", std::nullopt},
      {"id: 7\ndata: 5\nretry: 10", "5"},
      {"data: a\r\ndata: b\r", "a\nb\r"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sse_block_data(c.block), c.data) << c.block;
}

TEST(SseFramer, BlocksAcrossEveryPossibleSplit) {
  // The text after the last blank line, "data: tail", is an open block, so it is missing from the
  // wanted list. The é and the € let some cuts fall inside a character.
  const std::string body = "data: {\"s\":\"caf\xC3\xA9\"}\n\n: c\n\ndata: \xE2\x82\xAC\n\ndata: tail";
  const std::vector<std::string> want = {"data: {\"s\":\"caf\xC3\xA9\"}", ": c", "data: \xE2\x82\xAC"};
  // Running up to and including body.size() makes the first or the second push empty at the two
  // ends.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    SseFramer framer;
    std::vector<std::string> blocks;
    ASSERT_TRUE(framer.push(body.substr(0, cut), blocks));
    ASSERT_TRUE(framer.push(body.substr(cut), blocks));
    EXPECT_EQ(blocks, want) << "cut at " << cut;
  }
  // Byte by byte as well.
  SseFramer framer;
  std::vector<std::string> blocks;
  for (const char c : body) ASSERT_TRUE(framer.push(std::string_view(&c, 1), blocks));
  EXPECT_EQ(blocks, want);
}

// FF can start no character and is replaced at once. C3 may be the first half of one, so it has to
// wait for the next push; "(" does not continue it, so C3 becomes a second U+FFFD and "(" is kept.
TEST(SseFramer, InvalidBytesBecomeReplacementCharacters) {
  SseFramer framer;
  std::vector<std::string> blocks;
  ASSERT_TRUE(framer.push("data: a\xFF\xC3", blocks));
  ASSERT_TRUE(framer.push("(\n\n", blocks));
  EXPECT_EQ(blocks, (std::vector<std::string>{"data: a\xEF\xBF\xBD\xEF\xBF\xBD("}));
}

TEST(SseFramer, PendingTextIsBounded) {
  SseFramer framer(64);
  std::vector<std::string> blocks;
  // 102 bytes in one push pass a limit of 64, because the blank line closes the first block and
  // leaves 60 pending.
  EXPECT_TRUE(framer.push(std::string(40, 'x') + "\n\n" + std::string(60, 'y'), blocks));
  EXPECT_EQ(blocks.size(), 1u);
  // 60 pending bytes and 11 new ones make 71, over the limit of 64, as "\r\n\r\n" holds no "\n\n".
  EXPECT_FALSE(framer.push("data: y\r\n\r\n", blocks)) << "CRLF-only endings never close a block";
}

// Streams through the command, as the page does; the session cookie is in the jar.
class SseStream : public ::testing::Test {
 protected:
  // Without a session the start command is refused, so the jar is filled before each test body.
  SseStream() { h_.oms().absorb_set_cookies({"bramwel_session=s1; Path=/", "lorivant_csrf=c1"}); }

  // The added slash must not show up in the request path. A failed ASSERT here leaves just this
  // helper, not the calling test.
  void run(FakeSseServer& server, const std::optional<std::string>& symbols = std::nullopt) {
    Json args = {{"serverUrl", server.base_url() + "/"}};
    if (symbols) args["symbols"] = *symbols;
    auto out = h_.call("oms_sse_start", args);
    ASSERT_EQ(out.text, "null");
    wait_end();
  }
  void wait_end() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls for at most 10 seconds; the assertion after the loop turns a stream that is still
    // running into a failure.
    while (h_.registry().state<SseBridge>().slot.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(h_.registry().state<SseBridge>().slot.running());
  }
  std::vector<std::string> events() { return h_.log().payloads(kSseEvent); }

  CommandHarness h_;
};

TEST_F(SseStream, StatusSequences) {
  struct Case {
    std::string name;
    SseScript script;
    std::vector<std::string> want;
  };
  // Data that parses as JSON is published with sorted keys, and other text is wrapped as SSE_RAW.
  // Blocks without data publish nothing, and neither does the unclosed "left over". A reset ends
  // in "closed" just like a clean end. In the chunked case "f" is the length 15: 13 characters of
  // data line and two newlines. A refusal never becomes live, and its body is carried as a string
  // in "error".
  const std::vector<Case> cases = {
      {"pieces split inside a character and inside the blank line, then a clean end",
       {200,
        {"data: {\"sym\":\"HBL\",\"bid\":9", "8.4}\n", "\n: heartbeat comment\n\nevent: x\nid: 1\n\ndata: caf\xC3",
         "\xA9\n\ndata: one\r\ndata: two\r\n\ndata:   \"text\"\n\ndata: 7\n\ndata: {unfinished\n\ndata: left over"},
        30ms,
        SseScript::End::clean},
       {kConnecting, kLive, R"({"bid":98.4,"sym":"HBL"})", R"({"data":"café","type":"SSE_RAW"})",
        R"({"data":"one\ntwo\r","type":"SSE_RAW"})", R"("text")", "7", R"({"data":"{unfinished","type":"SSE_RAW"})", kClosed}},
      {"reset mid-stream",
       {200, {"data: {\"n\":1}\n\n", "data: {\"n\":"}, 30ms, SseScript::End::reset},
       {kConnecting, kLive, R"({"n":1})", kClosed}},
      {"chunked with trailers",
       {200,
        {"f\r\ndata: {\"n\":1}\n\n\r\n", "0\r\nSet-Cookie: a=b\r\nX-Tail: 1\r\n \r\n\r\n"},
        30ms,
        SseScript::End::clean,
        true},
       {kConnecting, kLive, R"({"n":1})", kClosed}},
      {"refused",
       {401, {"{\"error\":\"unauthorized\"}"}, 0ms, SseScript::End::clean},
       {kConnecting, R"({"error":"{\"error\":\"unauthorized\"}","httpStatus":401,"status":"error","type":"SSE_STATUS"})"}},
  };
  FakeSseServer server({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log keeps the events of earlier cases, so this count marks where the present case
    // begins.
    const auto before = events().size();
    server.set(c.script);
    run(server);
    auto all = events();
    expect_sequence(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.want);
  }
}

TEST_F(SseStream, RequestHeadersAndSymbols) {
  FakeSseServer server({200, {}, 0ms, SseScript::End::clean});
  run(server, "HBL,OGDC caf\xC3\xA9");
  const auto req = server.server().requests().at(0);
  EXPECT_EQ(req.target, "/api/ws?symbols=HBL%2COGDC%20caf%C3%A9");
  std::vector<std::string> names;
  for (const auto& [n, v] : req.headers) names.push_back(n);
  // Comparing the whole list fixes the order of the headers and also rules out any further one.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Cookie", "Accept", "X-Requested-With"}));
  // The jar was given one session and one csrf cookie under different prefixes; each is sent under
  // both.
  EXPECT_EQ(req.header("Cookie"), "bramwel_session=s1; lorivant_session=s1; bramwel_csrf=c1; lorivant_csrf=c1");
  EXPECT_EQ(req.header("Accept"), "text/event-stream");
  EXPECT_EQ(req.header("X-Requested-With"), "lorivant-oms");
  expect_sequence(events(), {kConnecting, kLive, kClosed});

  run(server);
  EXPECT_EQ(server.server().requests().at(1).target, "/api/ws?symbols=*");
}

// The limit counts characters, not bytes: 150 é and 50 x are 200 characters but 350 bytes. The cut
// after byte 101 splits the 51st é between two pieces, so the excerpt must be decoded across
// reads.
TEST_F(SseStream, RefusalExcerptIsTheFirst200Characters) {
  std::string body;
  for (int i = 0; i < 150; ++i) body += "\xC3\xA9";  // two bytes, one character each
  body += std::string(300, 'x');
  FakeSseServer server({500, {body.substr(0, 101), body.substr(101)}, 20ms, SseScript::End::clean});
  run(server);
  const auto last = parse_json(events().back()).value();
  EXPECT_EQ(last["httpStatus"], 500);
  std::string want;
  for (int i = 0; i < 150; ++i) want += "\xC3\xA9";
  want += std::string(50, 'x');
  EXPECT_EQ(last["error"], want);
}

TEST_F(SseStream, NoAnswerIsAConnectError) {
  std::uint16_t port = 0;
  {
    // The server lives just for this scope. Afterwards its port is known but nobody listens there,
    // so the connection is refused.
    fakes::FakeWsServer gone([](fakes::WsPeer&) {});
    port = gone.port();
  }
  // The start still answers "null"; the failure to connect arrives as an event.
  ASSERT_EQ(h_.call("oms_sse_start", {{"serverUrl", "http://127.0.0.1:" + std::to_string(port)}}).text, "null");
  wait_end();
  expect_sequence(events(), {kConnecting, "~{\"error\":\"SSE connect failed: "});
}

TEST_F(SseStream, BlockThatNeverEndsIsCut) {
  auto sink = std::make_shared<EventLog>();
  auto client = build_sse_client().value();
  // A peer whose lines end in CRLF only never sends "\n\n".
  FakeSseServer crlf({200, {std::string(3000, 'a'), "data: x\r\n\r\n", std::string(3000, 'b')}, 10ms, SseScript::End::hold});
  SsePlan plan{sse_stream_url(crlf.base_url(), std::nullopt), "bramwel_session=s", client, 4096};
  auto handle = start_sse_stream(h_.runtime(), sink, plan);
  ASSERT_TRUE(sink->wait_for("exceeded"));
  const auto got = sink->payloads(kSseEvent);
  expect_sequence(got, {kConnecting, kLive, "~{\"error\":\"SSE stream ended: an event block exceeded 4096 bytes"});
  handle.abort();
}

TEST_F(SseStream, StartRefusalsStopTheRunningStream) {
  FakeSseServer server({200, {"data: {\"n\":1}\n\n"}, 10ms, SseScript::End::hold});
  ASSERT_EQ(h_.call("oms_sse_start", {{"serverUrl", server.base_url()}}).text, "null");
  ASSERT_TRUE(h_.log().wait_for(R"({"n":1})"));
  // Nothing is left of this URL once spaces and slashes are trimmed. The start is refused, yet it
  // has already stopped the running stream, and without a "closed" event.
  EXPECT_EQ(h_.call("oms_sse_start", {{"serverUrl", "  //  "}}).text, "Server URL is required.");
  std::this_thread::sleep_for(300ms);
  expect_sequence(events(), {kConnecting, kLive, R"({"n":1})"});
  EXPECT_FALSE(h_.registry().state<SseBridge>().slot.running());

  // Another server: the session is cleared and the start refused.
  EXPECT_EQ(h_.call("oms_sse_start", {{"serverUrl", "http://127.0.0.2:1"}}).text,
            "OMS server URL changed. Please sign in again with the new URL.");
  // The previous call cleared the session, so the same URL now fails for want of a sign-in
  // instead.
  EXPECT_EQ(h_.call("oms_sse_start", {{"serverUrl", "http://127.0.0.2:1"}}).text, "Not signed in — cannot open SSE stream.");
  EXPECT_EQ(events().size(), 3u);
}

TEST_F(SseStream, StopWhileFloodingPublishesNothingMore) {
  std::vector<std::string> pieces;
  std::string big;
  for (int i = 0; i < 200; ++i) big += "data: {\"n\":" + std::to_string(i) + "}\n\n";
  for (int i = 0; i < 400; ++i) pieces.push_back(big);
  FakeSseServer server({200, pieces, 1ms, SseScript::End::hold});
  ASSERT_EQ(h_.call("oms_sse_start", {{"serverUrl", server.base_url()}}).text, "null");
  // 3000 of 80,000 events have come by now, so the stop lands in the middle of the flood.
  ASSERT_TRUE(h_.log().wait_for_count(3000, 10s));
  ASSERT_EQ(h_.call("oms_sse_stop").text, "null");
  const auto after = h_.log().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(h_.log().size(), after);
  const auto got = events();
  // "closed" reports a stream that ended by itself; a requested stop stays silent.
  EXPECT_EQ(std::count(got.begin(), got.end(), kClosed), 0);
}

}  // namespace
}  // namespace qm
