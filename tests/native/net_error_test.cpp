// How the transports report a failed exchange: the kind and the step apart from the text.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fakes/fake_ws_server.h"
#include "fakes/http_server.h"
#include "net/http_client.h"
#include "net/ws_client.h"

namespace qm::net {
namespace {

using namespace std::chrono_literals;
using fakes::FakeWsServer;
using fakes::HttpServer;
using fakes::RecordedRequest;
using fakes::Reply;
using fakes::WsPeer;

// A plain-TCP peer that answers at once, whatever it is sent.
FakeWsServer::Script plain_answer() {
  // It sends without reading first, so a TLS client gets HTTP text where it expects a handshake
  // record. The pause delays the end of the script, which gives the client time to read the
  // answer.
  return [](WsPeer& p) {
    p.send_raw("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    p.pause(500ms);
  };
}

// Kind and step are checked apart because neither implies the other: a timeout and too many
// headers both end in the receive step, while a bad scheme and a bad header value both end in
// build.
TEST(TransportError, HttpReportsKindAndStep) {
  FakeWsServer plain_tcp(plain_answer());
  HttpServer server([](const RecordedRequest&) { return Reply::text(200, "fine"); });
  Reply slow = Reply::text(200, "late");
  // Ten times the 300 ms limit set on each request below, so the timeout comes well before the
  // reply.
  slow.delay = 3000ms;
  server.script("GET", "/slow", slow, -1);
  Reply many = Reply::text(200, "");
  // These 30 headers pass the client's limit of 20 by themselves, whatever else the server adds.
  for (int i = 0; i < 30; ++i) many.headers.push_back({"X-N", std::to_string(i)});
  server.script("GET", "/many", many, -1);
  const std::string plain = "127.0.0.1:" + std::to_string(server.port());

  ClientOptions options;
  options.max_header_count = 20;
  auto client = *Client::create(options);

  struct Case {
    const char* name;
    std::string url;
    Headers headers;
    ErrorCode code;
    Step step;
    std::string text;  // a part of the text
  };
  // An empty expected text matches any message, which leaves the wording of the refused and TLS
  // rows open. The line break in the "header value" row would end the header early on the wire, so
  // it has to be caught while the request is built.
  const std::vector<Case> cases = {
      {"refused", "http://127.0.0.1:" + std::to_string(fakes::free_port()) + "/", {}, ErrorCode::unreachable, Step::connect, ""},
      {"timeout", "http://" + plain + "/slow", {}, ErrorCode::timed_out, Step::receive, "timed out after 300 milliseconds"},
      {"tls against plain TCP", "https://127.0.0.1:" + std::to_string(plain_tcp.port()) + "/", {}, ErrorCode::tls, Step::tls, ""},
      {"too many headers", "http://" + plain + "/many", {}, ErrorCode::too_large, Step::receive, "more than 20 headers"},
      {"scheme", "ftp://" + plain + "/", {}, ErrorCode::invalid_url, Step::build, "unsupported URL scheme ftp"},
      {"header value",
       "http://" + plain + "/",
       {{"X-A", "a\r\nb"}},
       ErrorCode::invalid_request,
       Step::build,
       "invalid value for header X-A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request req;
    req.url = c.url;
    req.headers = c.headers;
    req.timeout = 300ms;
    auto res = client->send(req);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().code, c.code) << res.error().text;
    EXPECT_EQ(res.error().step, c.step) << res.error().text;
    // Needed beside the search below, because finding "" succeeds in an empty text too.
    EXPECT_FALSE(res.error().text.empty());
    EXPECT_NE(res.error().text.find(c.text), std::string::npos) << res.error().text;
  }
}

TEST(TransportError, WebSocketReportsKindAndStep) {
  FakeWsServer plain(plain_answer());
  // Completes the upgrade and then sends 2048 bytes, twice the max_message_bytes set below, so the
  // failure falls in the receive step and not in the handshake.
  FakeWsServer big([](WsPeer& p) {
    auto req = p.read_request();
    if (!req || !p.accept(*req)) return;
    p.send_text(std::string(2048, 'x'));
    p.pause(500ms);
  });
  // The connection itself works here; the 403 in place of the switch to WebSocket is what fails,
  // hence a protocol error at the handshake step.
  FakeWsServer declined([](WsPeer& p) {
    if (!p.read_request()) return;
    p.send_raw("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    p.pause(500ms);
  });

  struct Case {
    const char* name;
    std::string url;
    ErrorCode code;
    Step step;
  };
  // A WebSocket URL may not carry a fragment, so the first row fails at build and its port does
  // not matter.
  const std::vector<Case> cases = {
      {"bad URL", "ws://127.0.0.1:1/#frag", ErrorCode::invalid_url, Step::build},
      {"refused", "ws://127.0.0.1:" + std::to_string(fakes::free_port()) + "/", ErrorCode::unreachable, Step::connect},
      {"tls against plain TCP", "wss://127.0.0.1:" + std::to_string(plain.port()) + "/", ErrorCode::tls, Step::tls},
      {"upgrade declined", declined.ws_url() + "/", ErrorCode::protocol, Step::handshake},
      {"message over the limit", big.ws_url() + "/", ErrorCode::too_large, Step::receive},
  };
  // Declared after the servers, so it is destroyed before them.
  Runtime rt(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WsOptions options;
    options.url = c.url;
    options.connect_timeout = 5s;
    options.max_message_bytes = 1024;
    // The callback shares ownership of the promise, so it stays valid however long the callbacks
    // live. A promise takes one value and throws on a second, so the test relies on on_error
    // coming once per session.
    auto failed = std::make_shared<std::promise<Error>>();
    WsCallbacks callbacks;
    callbacks.on_error = [failed](Error e) { failed->set_value(std::move(e)); };
    auto token = std::make_shared<CancelToken>();
    auto handle = start_ws_session(rt, token, options, callbacks);
    // Taking the future after the start loses nothing: a value set earlier waits in the promise's
    // shared state.
    auto outcome = failed->get_future();
    // Twice the connect timeout, so a session that runs into its own limit can still report before
    // the test gives up.
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    const Error e = outcome.get();
    EXPECT_EQ(e.code, c.code) << e.text;
    EXPECT_EQ(e.step, c.step) << e.text;
    EXPECT_FALSE(e.text.empty());
    token->cancel();
  }
}

}  // namespace
}  // namespace qm::net
