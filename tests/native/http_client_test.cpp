// The HTTP layer against a local server: what goes out, redirects, limits, time-outs,
// streaming and connection reuse.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "fakes/http_server.h"
#include "net/http_client.h"

namespace qm::net {
namespace {

using fakes::HttpServer;
using fakes::RecordedRequest;
using fakes::Reply;

// Drives a real client against local servers and checks both ends: what send returns and what the
// server recorded. Most tests take one path: start an HttpServer with a default handler, script
// replies for particular methods and paths, send, then read requests() or connections(). A result
// without a value means the request was refused or gave no usable answer. A result with a value
// can still carry body_error, when the head arrived but the body did not come whole. Connection
// counts depend on everything sent earlier through the same client, so the order of sends matters
// there. The proxy rules need no server and are checked through a lookup passed in.
std::shared_ptr<Client> make_client(ClientOptions options = {}) { return *Client::create(options); }

Reply ok_reply(const RecordedRequest&) { return Reply::text(200, "fine"); }

// Header names are compared as complete lists, so a default that libcurl would add by itself, such
// as Accept or a form Content-Type on a POST, fails the test. The four sends run one after
// another, which is why reqs[0] to reqs[3] can be matched to them by index.
TEST(HttpClient, SendsOnlyTheHeadersItIsGiven) {
  HttpServer server(ok_reply);
  auto client = make_client();

  Request get;
  get.url = server.base_url() + "/a?b=1";
  get.headers = {{"X-Requested-With", "lorivant-oms"}, {"Cookie", "k=v"}};
  auto res = client->send(get);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "fine");

  Request post;
  post.method = "POST";
  post.url = server.base_url() + "/p";
  post.headers = {{"Content-Type", "application/json"}};
  post.body = R"({"a":1})";
  ASSERT_TRUE(client->send(post));

  // A POST without a body still has to announce its length as 0, and it gets no content type. The
  // DELETE below, also without a body, announces no length at all.
  Request empty_post;
  empty_post.method = "POST";
  empty_post.url = server.base_url() + "/e";
  ASSERT_TRUE(client->send(empty_post));

  Request del;
  del.method = "DELETE";
  del.url = server.base_url() + "/d";
  ASSERT_TRUE(client->send(del));

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].target, "/a?b=1");
  EXPECT_EQ(reqs[0].header_names(), (std::vector<std::string>{"host", "x-requested-with", "cookie"}));
  EXPECT_EQ(reqs[0].header("cookie"), "k=v");
  EXPECT_EQ(reqs[1].header_names(), (std::vector<std::string>{"host", "content-type", "content-length"}));
  EXPECT_EQ(reqs[1].body, R"({"a":1})");
  EXPECT_EQ(reqs[2].header_names(), (std::vector<std::string>{"host", "content-length"}));
  EXPECT_EQ(reqs[2].header("content-length"), "0");
  EXPECT_EQ(reqs[3].method, "DELETE");
  EXPECT_EQ(reqs[3].header_names(), (std::vector<std::string>{"host"}));
}

// Empty values, headers libcurl would otherwise add itself and a long list all go out
// as given, in order, each once.
TEST(HttpClient, SendsEveryGivenHeaderInOrderWithItsValue) {
  HttpServer server(ok_reply);
  auto client = make_client();
  Request req;
  req.url = server.base_url() + "/h";
  req.headers = {{"X-Empty", ""}, {"User-Agent", "qm/1"}, {"Accept", "text/plain"}};
  // Value lengths run from 0 for X-N0 to 39 for X-N39, so a value attached to the wrong name shows
  // up in the comparison.
  for (int i = 0; i < 40; ++i) req.headers.push_back({"X-N" + std::to_string(i), std::string(i, 'v')});
  ASSERT_TRUE(client->send(req));

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  fakes::HeaderList expected = {{"Host", server.base_url().substr(7)}};
  for (const auto& h : req.headers) expected.emplace_back(h.name, h.value);
  EXPECT_EQ(reqs[0].headers, expected);
}

TEST(HttpClient, RefusesBrokenHeaderValuesBeforeSending) {
  HttpServer server(ok_reply);
  auto client = make_client();
  // A line break would start a header line of its own; the other two values end in the control
  // bytes 0x01 and 0x7F. Each is refused with an error, not stripped and sent.
  for (const char* value : {"a\r\nInjected: 1", "nul\x01", "del\x7F"}) {
    Request req;
    req.url = server.base_url() + "/";
    // The word "secret" is a marker inside the cookie value. The error text is searched for it,
    // because a refusal must not repeat the value it refuses.
    req.headers = {{"Cookie", std::string("bramwel_session=secret-") + value}};
    auto res = client->send(req);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().text.find("secret"), std::string::npos) << res.error().text;
  }
  // A raw space in the URL is refused as well. The server's list is never cleared in this test, so
  // the final check covers the three header values and this URL together.
  Request bad_url;
  bad_url.url = server.base_url() + "/a b";
  EXPECT_FALSE(client->send(bad_url));
  EXPECT_TRUE(server.requests().empty());
}

// What the library would refuse or truncate is refused here first, with its own text;
// a value at the limit still goes out whole.
TEST(HttpClient, CapsMethodUrlAndHeaderValuesBeforeSending) {
  HttpServer server(ok_reply);
  auto client = make_client();
  // An empty refusal selects the branch that expects the request to arrive, where code is not
  // looked at. An empty origin sends no Origin header, and value_or("") lets its absence compare
  // equal to that empty string.
  struct Case {
    std::string method;
    std::string path;
    std::string origin;
    std::string refusal;  // empty: sent
    ErrorCode code = ErrorCode::invalid_request;
  };
  // Far beyond the 64 byte limit, yet the same text is expected as for 65 bytes: the client's own
  // check has to run before libcurl sees the method.
  const std::string past_library(8'000'001, 'A');
  // The limits are inclusive: a method of 64 bytes goes out and one of 65 does not, and an Origin
  // of 65536 bytes goes out whole. The path of 70,001 bytes exceeds the URL limit by itself,
  // however long the base URL is.
  const Case cases[] = {
      {past_library, "/m", "", "HTTP method is longer than 64 bytes"},
      {std::string(65, 'A'), "/m", "", "HTTP method is longer than 64 bytes"},
      {std::string(64, 'A'), "/m", "", ""},
      {"GET", "/" + std::string(70'000, 'p'), "", "URL is longer than 65536 bytes", ErrorCode::invalid_url},
      {"GET", "/o", std::string(10u << 20, 'o'), "value of header Origin is longer than 65536 bytes"},
      {"GET", "/o", std::string(65536, 'o'), ""},
  };
  for (const auto& c : cases) {
    // Each case starts with an empty record, so one request means this case was sent and none
    // means it was stopped before sending.
    server.clear_requests();
    Request req;
    req.method = c.method;
    req.url = server.base_url() + c.path;
    if (!c.origin.empty()) req.headers = {{"Origin", c.origin}};
    auto res = client->send(req);
    if (c.refusal.empty()) {
      ASSERT_TRUE(res) << res.error().text;
      ASSERT_EQ(server.requests().size(), 1u);
      EXPECT_EQ(server.requests()[0].method, c.method);
      EXPECT_EQ(server.requests()[0].header("origin").value_or(""), c.origin);
    } else {
      ASSERT_FALSE(res) << c.refusal;
      EXPECT_EQ(res.error().code, c.code) << c.refusal;
      EXPECT_EQ(res.error().text, c.refusal);
      EXPECT_TRUE(server.requests().empty()) << c.refusal;
    }
  }
}

// A header line longer than the library takes is a too-large answer, not lack of memory.
TEST(HttpClient, OversizedResponseHeaderLineSaysSo) {
  HttpServer server(ok_reply);
  Reply huge = Reply::text(200, "x");
  // The value alone is 1,048,576 bytes, about ten times the limit of 102400. The head never
  // completes, so the whole send fails; there is no answer that could carry a body_error.
  huge.headers = {{"Set-Cookie", "bramwel_session=" + std::string(1u << 20, 'c')}};
  server.script("GET", "/huge", huge);
  Request req;
  req.url = server.base_url() + "/huge";
  auto res = make_client()->send(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().code, ErrorCode::too_large);
  EXPECT_EQ(res.error().text, "a response header line is longer than 102400 bytes");
}

// Another origin on the way of a redirect never sets this origin's cookies.
TEST(HttpClient, CollectsSetCookieOfTheRequestsOwnOriginInOrder) {
  // The chain is first/one, first/two, second/three, first/four. It leaves the first origin and
  // comes back, so cookies must be judged by the origin of each hop, not by where the chain ends.
  HttpServer second(ok_reply);
  HttpServer first(ok_reply);
  Reply hop1;
  hop1.status = 302;
  hop1.headers = {{"Set-Cookie", "a=1"}, {"Location", "/two"}, {"Set-Cookie", "a=2"}};
  first.script("GET", "/one", hop1, -1);
  Reply hop2;
  hop2.status = 307;
  hop2.headers = {{"Location", second.base_url() + "/three"}, {"Set-Cookie", "b=3"}};
  first.script("GET", "/two", hop2, -1);
  Reply away;
  away.status = 302;
  away.headers = {{"Set-Cookie", "bramwel_session=evil"}, {"Location", first.base_url() + "/four"}};
  second.script("GET", "/three", away, -1);
  Reply last = Reply::text(401, "no");
  last.headers.emplace_back("Set-Cookie", "d=4");
  first.script("GET", "/four", last, -1);
  // Both values for "a" stay, in order of arrival: this is a list of header values, not a cookie
  // jar that lets the later one replace the earlier. The cookie from the second server is missing
  // although its hop was followed.
  const std::vector<std::string> own{"a=1", "a=2", "b=3", "d=4"};

  Request req;
  req.url = first.base_url() + "/one";
  auto res = make_client()->send(req);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->set_cookies, own);
  EXPECT_EQ(res->url, first.base_url() + "/four");

  // The chain is walked again with callbacks, which is why its replies are scripted with -1 and
  // serve more than one request. The head given to on_head must already hold the cookies of the
  // earlier hops, not just d=4 from the last.
  std::vector<std::string> streamed;
  req.on_head = [&](const ResponseHead& head) {
    streamed = head.set_cookies;
    return true;
  };
  req.on_chunk = [](std::string_view) { return true; };
  ASSERT_TRUE(make_client()->send(req));
  EXPECT_EQ(streamed, own);
}

TEST(HttpClient, RedirectRules) {
  struct Case {
    int status;
    bool cross_origin;
    std::string method_after;
    bool body_kept;
  };
  // 301, 302 and 303 turn the POST into a GET and drop the body; 307 and 308 repeat method and
  // body. The two cross-origin rows cover one status of each kind, so dropping credentials is
  // checked apart from keeping the body.
  const Case cases[] = {
      {302, false, "GET", false}, {303, false, "GET", false}, {307, false, "POST", true},
      {308, true, "POST", true},  {301, true, "GET", false},
  };
  for (const auto& c : cases) {
    HttpServer other(ok_reply);
    HttpServer server(ok_reply);
    Reply r;
    r.status = c.status;
    r.headers = {{"Location", (c.cross_origin ? other.base_url() : server.base_url()) + "/next"}};
    server.script("POST", "/start", r);

    Request req;
    req.method = "POST";
    req.url = server.base_url() + "/start";
    req.headers = {{"Cookie", "bramwel_session=S"},
                   {"x-csrf-token", "T"},
                   {"Authorization", "Bearer B"},
                   {"Content-Type", "application/json"},
                   {"X-Requested-With", "lorivant-oms"}};
    req.body = "{}";
    auto res = make_client()->send(req);
    ASSERT_TRUE(res) << res.error().text;
    // The lookup goes to the server the redirect points at. Content-Type has to go together with
    // the body it describes, while cookie, CSRF token and authorization depend on the origin
    // alone. X-Requested-With survives in every case.
    const auto reqs = (c.cross_origin ? other : server).requests_to("/next");
    ASSERT_EQ(reqs.size(), 1u) << c.status;
    const auto& got = reqs[0];
    EXPECT_EQ(got.method, c.method_after) << c.status;
    EXPECT_EQ(got.body, c.body_kept ? "{}" : "") << c.status;
    EXPECT_EQ(got.header("content-type").has_value(), c.body_kept) << c.status;
    for (const char* secret : {"cookie", "x-csrf-token", "authorization"}) {
      EXPECT_EQ(got.header(secret).has_value(), !c.cross_origin) << c.status << " " << secret;
    }
    EXPECT_EQ(got.header("x-requested-with"), "lorivant-oms");
  }
}

TEST(HttpClient, RedirectLimit) {
  // Path /n redirects to /n+1 without end, so only a scripted reply or the client's limit stops
  // the chain. Paths in this test must be a number after the slash, because stoi throws on
  // anything else.
  HttpServer server([](const RecordedRequest& req) {
    const int n = std::stoi(req.path.substr(1));
    Reply r;
    r.status = 302;
    r.headers = {{"Location", "/" + std::to_string(n + 1)}};
    return r;
  });
  server.script("GET", "/5", Reply::text(200, "landed"));
  ClientOptions options;
  options.max_redirects = 5;
  auto client = make_client(options);

  // From /0 the client follows exactly five redirects and lands on /5, which shows that the limit
  // itself is still allowed.
  Request within;
  within.url = server.base_url() + "/0";
  auto ok = client->send(within);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->body, "landed");

  // From /10 five redirects lead to /15, whose answer asks for a sixth. That one is refused before
  // /16 is requested, so the server never sees it.
  Request beyond;
  beyond.url = server.base_url() + "/10";
  auto refused = client->send(beyond);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("too many redirects"), std::string::npos) << refused.error().text;
  EXPECT_EQ(server.requests_to("/16").size(), 0u);
}

TEST(HttpClient, LimitsOnWhatAPeerSends) {
  HttpServer server([](const RecordedRequest& req) {
    if (req.path == "/big") return Reply::text(200, std::string(5000, 'x'));
    Reply r = Reply::text(200, "h");
    for (int i = 0; i < 50; ++i) r.headers.emplace_back("X-Many-" + std::to_string(i), "v");
    return r;
  });
  ClientOptions options;
  options.max_body_bytes = 4096;
  options.max_header_count = 20;
  auto client = make_client(options);

  Request big;
  big.url = server.base_url() + "/big";
  // A body over the limit still gives an answer with its head, and the problem is in body_error.
  // Too many headers, further down, fail the whole send because there is no complete head to
  // return.
  auto res = client->send(big);
  ASSERT_TRUE(res);
  ASSERT_TRUE(res->body_error);
  EXPECT_NE(res->body_error->find("larger than 4096"), std::string::npos);

  // The request's own limit takes precedence over the client's 4096, so the same 5000 byte body
  // now arrives whole.
  big.max_body_bytes = 10000;
  res = client->send(big);
  ASSERT_TRUE(res);
  EXPECT_FALSE(res->body_error);
  EXPECT_EQ(res->body.size(), 5000u);

  Request many;
  many.url = server.base_url() + "/many";
  auto refused = client->send(many);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("more than 20 headers"), std::string::npos) << refused.error().text;
}

TEST(HttpClient, PerRequestTimeOutCoversHeadAndBody) {
  HttpServer server(ok_reply);
  Reply slow_head = Reply::text(200, "late");
  // Ten times the 300 ms the request allows, so a slow machine does not change which side gives up
  // first.
  slow_head.delay = std::chrono::milliseconds(3000);
  server.script("GET", "/slow-head", slow_head, -1);
  Reply slow_body = Reply::text(200, "");
  slow_body.pieces = {"first ", "second"};
  slow_body.piece_delay = std::chrono::milliseconds(3000);
  server.script("GET", "/slow-body", slow_body, -1);
  auto client = make_client();

  Request req;
  req.url = server.base_url() + "/slow-head";
  req.timeout = std::chrono::milliseconds(300);
  auto res = client->send(req);
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().text.find("timed out"), std::string::npos) << res.error().text;

  // The head arrived: an answer whose body could not be read whole.
  req.url = server.base_url() + "/slow-body";
  res = client->send(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(res->body_error);
  // What arrived before the time-out is kept: the first piece goes out at once, and the second
  // would need 3000 ms.
  EXPECT_EQ(res->body, "first ");
}

TEST(HttpClient, StreamsPiecesAndStopsOnCancel) {
  HttpServer server(ok_reply);
  Reply pieces = Reply::text(200, "");
  pieces.pieces = {"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"};
  pieces.piece_delay = std::chrono::milliseconds(20);
  server.script("GET", "/stream", pieces);
  Reply stalled = Reply::text(200, "never");
  stalled.stall_body = true;
  server.script("GET", "/stalled", stalled);
  auto client = make_client();

  std::string got;
  int head_status = 0;
  Request req;
  req.url = server.base_url() + "/stream";
  req.on_head = [&](const ResponseHead& head) {
    head_status = head.status;
    return true;
  };
  // Only the joined text is compared, since piece boundaries need not survive the network.
  // Returning true lets the transfer go on, and the data goes to the callback instead of
  // res->body.
  req.on_chunk = [&](std::string_view chunk) {
    got += chunk;
    return true;
  };
  auto res = client->send(req);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(head_status, 200);
  EXPECT_EQ(got, "data: 1\n\ndata: 2\n\ndata: 3\n\n");
  EXPECT_TRUE(res->body.empty());

  auto token = std::make_shared<CancelToken>();
  Request stall;
  stall.url = server.base_url() + "/stalled";
  // Long enough that the time-out cannot be what ends this request; the error text then confirms
  // that the cancel did.
  stall.timeout = std::chrono::seconds(60);
  stall.cancel = token;
  stall.on_chunk = [](std::string_view) { return true; };
  // send blocks this thread, so the cancel has to come from another. The request to /stream was
  // the first, so the second one recorded is /stalled. The further 100 ms let the head arrive,
  // because the test expects an answer with a body_error and not a failed send.
  std::thread canceller([&] {
    server.wait_for_requests(2, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    token->cancel();
  });
  auto stopped = client->send(stall);
  // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable terminates the program.
  canceller.join();
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(stopped->body_error);
  EXPECT_EQ(*stopped->body_error, "request cancelled");
}

// Transfers of one thread run on one multi handle; a request sent from inside another's
// callback cannot join it and still runs whole, and the outer stream goes on after it.
TEST(HttpClient, RequestFromInsideAStreamCallback) {
  HttpServer server(ok_reply);
  Reply pieces = Reply::text(200, "");
  pieces.pieces = {"data: 1\n\n", "data: 2\n\n"};
  pieces.piece_delay = std::chrono::milliseconds(20);
  server.script("GET", "/stream", pieces);
  auto client = make_client();

  std::vector<std::string> inner;
  std::string got;
  Request req;
  req.url = server.base_url() + "/stream";
  req.on_head = [&](const ResponseHead&) {
    Request ask;
    ask.url = server.base_url() + "/from-head";
    auto res = client->send(ask);
    // Outcomes are collected as text and checked after the outer send. ASSERT macros return void
    // and cannot be used in a callback that returns bool; an error text in the list also shows
    // what went wrong.
    inner.push_back(res ? std::to_string(res->status) + " " + res->body : res.error().text);
    return true;
  };
  req.on_chunk = [&](std::string_view chunk) {
    got += chunk;
    Request ask;
    ask.url = server.base_url() + "/from-chunk";
    auto res = client->send(ask);
    inner.push_back(res ? std::to_string(res->status) + " " + res->body : res.error().text);
    return true;
  };
  auto res = client->send(req);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(got, "data: 1\n\ndata: 2\n\n");
  // One answer comes from the head and at least one from a chunk. The exact number is open,
  // because both pieces may arrive as a single chunk.
  ASSERT_GE(inner.size(), 2u);
  for (const auto& answer : inner) EXPECT_EQ(answer, "200 fine");

  // Afterwards the thread's requests run one after another on one kept-alive connection.
  const int before = server.connections();
  for (int i = 0; i < 3; ++i) {
    Request again;
    again.url = server.base_url() + "/again";
    auto r = client->send(again);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->body, "fine");
  }
  // Zero when a connection from the stream above is still kept, one when the first of the three
  // requests has to open its own.
  EXPECT_LE(server.connections() - before, 1);
}

TEST(HttpClient, SharesConnectionsAcrossThreads) {
  // The delay makes the requests of a wave overlap, so connections are really used side by side
  // and not just one after another.
  HttpServer server([](const RecordedRequest&) {
    Reply r = Reply::text(200, "ok");
    r.delay = std::chrono::milliseconds(100);
    return r;
  });
  auto client = make_client();
  const auto wave = [&] {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 20; ++i) {
      // i is captured by value because the loop goes on changing it while threads start. The other
      // references stay valid since every thread is joined before the lambda returns.
      threads.emplace_back([&, i] {
        Request req;
        req.url = server.base_url() + "/r" + std::to_string(i);
        if (auto res = client->send(req); res && res->status == 200) ++ok;
      });
    }
    for (auto& t : threads) t.join();
    return ok.load();
  };
  EXPECT_EQ(wave(), 20);
  const int after_first = server.connections();
  // An upper bound only: a thread that starts late may take over a connection that another has
  // already finished with.
  EXPECT_LE(after_first, 20);
  EXPECT_EQ(wave(), 20);
  EXPECT_EQ(server.requests().size(), 40u);
  // The second wave found most connections kept alive in the pool.
  EXPECT_LE(server.connections() - after_first, 4);
}

// One thread going back and forth between two servers finds each one's connection kept.
TEST(HttpClient, KeepsAConnectionForEachServerAThreadTalksTo) {
  HttpServer first(ok_reply), second(ok_reply);
  auto client = make_client();
  for (int i = 0; i < 6; ++i) {
    Request req;
    req.url = (i % 2 == 0 ? first : second).base_url() + "/turn" + std::to_string(i);
    auto res = client->send(req);
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->body, "fine");
  }
  // Even turns (0, 2, 4) go to the first server and odd ones to the second, so each answers three
  // requests over a single connection.
  EXPECT_EQ(first.connections(), 1);
  EXPECT_EQ(second.connections(), 1);
}

// With 40 requests open at once the client keeps 32 of their connections afterwards:
// the next 40 at once need 8 new ones.
TEST(HttpClient, KeepsAtMostThirtyTwoIdleConnections) {
  // Guards the gate pointer, which the test replaces for each wave while the server's handler
  // copies it into replies.
  std::mutex gate_mutex;
  std::shared_ptr<fakes::Gate> gate;
  HttpServer server([&](const RecordedRequest&) {
    Reply r = Reply::text(200, "ok");
    const std::lock_guard lock(gate_mutex);
    r.hold = gate;
    return r;
  });
  auto client = make_client();
  constexpr int kAtOnce = 40;
  const auto wave = [&] {
    {
      const std::lock_guard lock(gate_mutex);
      // Each wave needs a new gate, because the one opened in the wave before would no longer hold
      // replies back.
      gate = std::make_shared<fakes::Gate>();
    }
    // wait_for_requests counts recorded requests, so those of the previous wave have to go first
    // or the wait would end at once.
    server.clear_requests();
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
      threads.emplace_back([&] {
        Request req;
        req.url = server.base_url() + "/held";
        if (auto res = client->send(req); res && res->status == 200) ++ok;
      });
    }
    // The gate opens only when all 40 requests are in, so none can reuse another's connection and
    // exactly 40 are open. A time-out here is recorded without leaving the lambda, so the gate
    // still opens and the threads can be joined.
    EXPECT_TRUE(server.wait_for_requests(kAtOnce, std::chrono::seconds(10)));
    {
      const std::lock_guard lock(gate_mutex);
      gate->open();
    }
    for (auto& t : threads) t.join();
    return ok.load();
  };
  EXPECT_EQ(wave(), kAtOnce);
  const int after_first = server.connections();
  EXPECT_EQ(after_first, kAtOnce);
  EXPECT_EQ(wave(), kAtOnce);
  EXPECT_EQ(server.connections() - after_first, kAtOnce - 32);
}

// A continuation line first in a head once made the library unfold onto the previous
// answer's freed last header when one handle served both. Such a head is refused; the
// client goes on serving ordinary answers.
TEST(HttpClient, FoldedFirstHeaderAfterAnOrdinaryAnswer) {
  HttpServer server(ok_reply);
  Reply ordinary = Reply::text(200, "fine");
  ordinary.headers = {{"Set-Cookie", "s=" + std::string(200, 'c')}, {"X-Last", std::string(300, 'x')}};
  server.script("GET", "/ordinary", ordinary, -1);
  Reply folded;  // HTTP/1.1 200 OK\r\n OKngth: 0\r\nContent-Length: 2\r\n\r\n{}
  folded.headers = {{" OKngth", "0"}, {"Content-Length", "2"}};
  folded.body = "{}";
  server.script("GET", "/folded", folded, -1);

  auto client = make_client();
  // Alternating on one client puts each folded head right after an ordinary answer, the order this
  // test is about, and the next ordinary request shows that the refusal left the client usable.
  for (int i = 0; i < 20; ++i) {
    Request req;
    req.url = server.base_url() + "/ordinary";
    auto res = client->send(req);
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->body, "fine");
    req.url = server.base_url() + "/folded";
    res = client->send(req);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().text, "malformed response header");
  }
  // One request for each round: the refusal concerns the answer, so the request does go out, and
  // it is not repeated.
  EXPECT_EQ(server.requests_to("/folded").size(), 20u);
}

// Trailers of a chunked answer are not headers: no cookie, and a blank-looking trailer
// line is no second end of head.
TEST(HttpClient, TrailersAreNotHeaders) {
  HttpServer server(ok_reply);
  Reply chunked;
  chunked.headers = {{"Transfer-Encoding", "chunked"}, {"Trailer", "Set-Cookie, X-Tail"}};
  // Chunked by hand: a chunk of 5 bytes, the closing chunk of size 0, two trailers, a line holding
  // a single space, and then the empty line that really ends the message.
  chunked.body = "5\r\nhello\r\n0\r\nSet-Cookie: bramwel_session=stolen\r\nX-Tail: 1\r\n \r\n\r\n";
  server.script("GET", "/t", chunked, -1);
  auto client = make_client();

  Request whole;
  whole.url = server.base_url() + "/t";
  auto res = client->send(whole);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(res->body, "hello");
  EXPECT_TRUE(res->set_cookies.empty());
  EXPECT_FALSE(find_header(res->headers, "x-tail"));

  // The same answer through the callbacks. Taking the line with the space for an end of head would
  // call on_head a second time, so the calls are counted.
  int heads = 0;
  std::string streamed;
  Request stream;
  stream.url = server.base_url() + "/t";
  stream.on_head = [&](const ResponseHead& head) {
    ++heads;
    EXPECT_TRUE(head.set_cookies.empty());
    return true;
  };
  stream.on_chunk = [&](std::string_view piece) {
    streamed += piece;
    return true;
  };
  res = client->send(stream);
  ASSERT_TRUE(res) << res.error().text;
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(streamed, "hello");
  EXPECT_TRUE(res->set_cookies.empty());
}

TEST(ProxyEnvironment, ResolvesLikeTheConventionsSay) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> http, https;
    std::string no_proxy;
  };
  // The upper-case name wins over the lower-case one, and an empty value counts as unset.
  // ALL_PROXY fills in only for a scheme without a proxy of its own. With REQUEST_METHOD set, as
  // under CGI, HTTP_PROXY is ignored, since there a request's Proxy header would arrive under that
  // name.
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, ""},
      {{{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}}, "http://up:1", std::nullopt, ""},
      {{{"http_proxy", "http://low:1"}}, "http://low:1", std::nullopt, ""},
      {{{"HTTP_PROXY", "http://up:1"}, {"REQUEST_METHOD", "GET"}}, std::nullopt, std::nullopt, ""},
      {{{"https_proxy", "http://s:1"}, {"ALL_PROXY", "socks5://a:1"}}, "socks5://a:1", "http://s:1", ""},
      {{{"all_proxy", "http://a:1"}, {"NO_PROXY", "127.0.0.1,.local"}, {"no_proxy", "x"}},
       "http://a:1",
       "http://a:1",
       "127.0.0.1,.local"},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://low:1"}}, "http://low:1", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // The lookup is passed in, so the cases do not touch the process environment. It returns null
    // for a name that is not set and an empty string for one set to nothing, as getenv does; the
    // pointers stay valid as long as the case's map.
    const auto got = proxies_from_environment([&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got.http, c.http);
    EXPECT_EQ(got.https, c.https);
    EXPECT_EQ(got.no_proxy, c.no_proxy);
  }
}

}  // namespace
}  // namespace qm::net
