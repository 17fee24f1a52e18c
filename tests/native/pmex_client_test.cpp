/*
 * Checks the PMEX client first through its pure rules for addresses, error texts and sign-in
 * requests, then by real HTTP exchanges with fake servers on the local machine. Most live tests
 * call the pmex commands by name and compare both the answer and the requests the gateway
 * recorded. The session token runs through them: a sign-in stores it, later requests carry it, and
 * a 401, a refused sign-in, a logout or a new address drops it. The last test overlaps two
 * gateways to show that a late answer cannot disturb the current session.
 */
#include "pmex/pmex_client.h"

#include <gtest/gtest.h>

#include "composition/pmex_commands.h"
#include "fakes/fake_pmex_gateway.h"
#include "fakes/http_server.h"
#include "streams_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using fakes::FakePmexGateway;
using testing::CommandHarness;

// White space and trailing slashes are removed first; then the address must parse, then use HTTP
// or HTTPS, then be free of credentials. The first rule broken gives the text.
TEST(PmexBaseUrl, RuleAndTextsInOrder) {
  struct Case {
    std::string typed;
    std::string result;  // the stored text, or the refusal
  };
  const std::vector<Case> cases = {
      {"  http://gw.local:8080/pmex/// ", "http://gw.local:8080/pmex"},
      {"HTTPS://GW.local/pmex", "HTTPS://GW.local/pmex"},
      {"https://[::1]:9000", "https://[::1]:9000"},
      {"", "PMEX API URL is invalid"},
      {"gw.local/pmex", "PMEX API URL is invalid"},
      {"127.0.0.1:8080", "PMEX API URL is invalid"},
      {"http://", "PMEX API URL is invalid"},
      {"http://gw:99999/pmex", "PMEX API URL is invalid"},
      {"gw.local:8080", "PMEX API URL must use HTTP or HTTPS"},
      {"ftp://gw.local/pmex", "PMEX API URL must use HTTP or HTTPS"},
      {"http://user@gw.local/pmex", "PMEX API URL must not contain credentials"},
      {"http://user:pw@gw.local/pmex", "PMEX API URL must not contain credentials"},
      {"http://:pw@gw.local/pmex", "PMEX API URL must not contain credentials"},
  };
  for (const auto& c : cases) {
    auto checked = check_pmex_base_url(c.typed);
    // Success and refusal are folded into one string, so a row that passes when it should fail
    // shows up as a plain text mismatch.
    EXPECT_EQ(checked ? *checked : checked.error(), c.result) << c.typed;
  }
}

// The order is error, then detail, then message, then a general text with the status. Inside an
// error object its message is preferred; without one the whole object is shown as JSON.
TEST(PmexErrorText, RulesInOrder) {
  struct Case {
    std::string body;
    std::string text;
  };
  // Being present is what counts, not being useful: a null error gives "null" and an empty one
  // gives "", and neither falls through to the next rule. Values that are not strings are shown as
  // JSON. An array has no members to look up, so it gets the general text.
  const std::vector<Case> cases = {
      {R"({"error":{"message":"m","code":1}})", "m"},
      {R"({"error":{"code":1}})", R"({"code":1})"},
      {R"({"error":"e","detail":"d"})", "e"},
      {R"({"detail":"d","message":"x"})", "d"},
      {R"({"message":"x"})", "x"},
      {R"({"error":null})", "null"},
      {R"({"error":""})", ""},
      {R"({"detail":[1,2]})", "[1,2]"},
      {R"([1,2])", "PMEX request failed with HTTP 500"},
      {R"({"other":1})", "PMEX request failed with HTTP 500"},
  };
  for (const auto& c : cases) EXPECT_EQ(pmex_error_text(parse_json(c.body).value(), 500), c.text) << c.body;
}

// A request may be an object, where unknown members are ignored and baseUrl may be null or absent,
// or an array of exactly four elements in the order baseUrl, account, password, server.
TEST(PmexLoginRequest, BothFormsAndTheirErrors) {
  struct Case {
    std::string json;
    std::string result;  // "ok" or the detail
  };
  // Account 0 is valid, but a number in quotes, a negative one and a fraction are each refused
  // with a text of their own. Arrays that are too short and too long also differ in wording, so
  // the length check cannot be merged into one message.
  const std::vector<Case> cases = {
      {R"({"account":0,"password":"p","server":"S","extra":true})", "ok"},
      {R"({"baseUrl":null,"account":5,"password":"p","server":"S"})", "ok"},
      {R"([null,5,"p","S"])", "ok"},
      {R"(["http://gw",5,"p","S"])", "ok"},
      {R"({"password":"p","server":"S"})", "missing field `account`"},
      {R"({"account":1,"server":"S"})", "missing field `password`"},
      {R"({"account":1,"password":"p"})", "missing field `server`"},
      {R"({"account":"5","password":"p","server":"S"})", "invalid type: string \"5\", expected u64"},
      {R"({"account":-1,"password":"p","server":"S"})", "invalid value: integer `-1`, expected u64"},
      {R"({"account":1.5,"password":"p","server":"S"})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"account":1,"password":7,"server":"S"})", "invalid type: integer `7`, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct PmexLoginRequest"},
      {R"([null,5,"p"])", "invalid length 3, expected struct PmexLoginRequest with 4 elements"},
      {R"([null,5,"p","S","x"])", "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_pmex_login_request(parse_json(c.json).value());
    EXPECT_EQ(parsed ? std::string("ok") : parsed.error(), c.result) << c.json;
  }
}

// A caller tells a time-out from a refused connection by the kept code, not by the words;
// the command's text is the same words as ever.
TEST(PmexClientError, KeepsTheTransportCodeAndStep) {
  // Any request without a script gets this 500, which the "/other" row uses to show a failure
  // where the exchange itself worked.
  fakes::HttpServer server([](const fakes::RecordedRequest&) { return fakes::Reply::text(500, R"({"detail":"d"})"); });
  fakes::Reply slow = fakes::Reply::text(200, "{}");
  // Ten times the 300 ms limit set below, so the client gives up long before the answer is sent.
  slow.delay = 3000ms;
  server.script("GET", "/pmex/slow", slow, -1);
  PmexClientConfig config;
  config.timeout = 300ms;
  config.connect_timeout = 300ms;
  auto client = *PmexClient::create(config);
  const std::string live = "http://127.0.0.1:" + std::to_string(server.port()) + "/pmex";
  // Nothing listens on this port, so the connection is refused at once and does not run into the
  // time limit.
  const std::string closed = "http://127.0.0.1:" + std::to_string(fakes::free_port()) + "/pmex";

  struct Case {
    const char* name;
    std::string base;
    std::string path;
    std::optional<net::ErrorCode> code;  // none: no exchange failed
    // Compared only when a code is expected; in the rows with nullopt this value plays no part.
    net::Step step;
    std::string text;  // the start of the command's text
  };
  const std::vector<Case> cases = {
      {"refused", closed, "/health", net::ErrorCode::unreachable, net::Step::connect, "PMEX gateway request failed: "},
      {"timed out", live, "/slow", net::ErrorCode::timed_out, net::Step::receive, "PMEX gateway request failed: "},
      {"an error answer", live, "/other", std::nullopt, net::Step::build, "d"},
      {"a path the client refuses", live, "x", std::nullopt, net::Step::build, "PMEX request path must start with one slash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One client serves all rows, so each row sets its own address before it sends.
    ASSERT_TRUE(client->set_base_url(c.base));
    auto answer = client->request("GET", c.path, std::nullopt, false);
    ASSERT_FALSE(answer);
    const auto& e = answer.error();
    const std::string text = net::error_text(e);
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    // A cause is present only when the transport failed. An error answer from the server and a
    // path refused before sending both come without one.
    ASSERT_EQ(e.cause.has_value(), c.code.has_value()) << text;
    // Without a cause there is no code or step to look at, and reading them would dereference an
    // empty optional.
    if (!c.code) continue;
    EXPECT_TRUE(e.is(*c.code)) << text;
    EXPECT_EQ(e.cause->step, c.step) << text;
    // The command's text is the fixed opening plus the transport's own words, with nothing between
    // or after them.
    EXPECT_EQ(text, c.text + e.cause->text);
  }
}

// Each test gets a gateway and a client of its own, so tokens, scripts and recorded requests do
// not carry over.
class PmexCommands : public ::testing::Test {
 protected:
  // Short limits keep the failure tests quick, yet leave ample time for a local answer.
  static PmexClientConfig config() {
    PmexClientConfig c;
    c.timeout = 1500ms;
    c.connect_timeout = 1000ms;
    return c;
  }
  // The address is sent with an extra slash, so each sign-in also passes through the trimming
  // rule. The default password is the one the gateway accepts.
  testing::Answer login(const std::string& password = "secret") {
    return h_.call(
        "pmex_login",
        {{"request",
          {{"baseUrl", gateway_.base_url() + "/"}, {"account", 1001}, {"password", password}, {"server", "PMEX-Demo"}}}});
  }
  // The outer value() throws if the token cannot be read; the optional inside tells whether there
  // is a session.
  std::optional<std::string> token() { return h_.pmex().session_token().value(); }

  // Declared before the harness and so destroyed after it: the client is gone before its server
  // stops.
  FakePmexGateway gateway_;
  CommandHarness h_{config()};
};

TEST_F(PmexCommands, HealthStoresTheBaseUrlAndResetsToTheDefault) {
  // Spaces and slashes surround the address, and the stored one must come out equal to the plain
  // base.
  auto health = h_.call("pmex_health", {{"baseUrl", " " + gateway_.base_url() + "// "}});
  ASSERT_TRUE(health.ok) << health.text;
  EXPECT_EQ(health.text, R"({"status":200,"body":{"service":"pmex-gateway","status":"ok"}})");
  EXPECT_EQ(h_.pmex().base_url().value(), gateway_.base_url());
  const auto req = gateway_.server().requests().back();
  EXPECT_EQ(req.target, "/pmex/health");
  // The health check needs no session, and the client sends no User-Agent of its own.
  EXPECT_FALSE(req.header("Authorization"));
  EXPECT_FALSE(req.header("User-Agent"));
  EXPECT_EQ(req.header("Accept"), "application/json");

  EXPECT_EQ(h_.call("pmex_health", {{"baseUrl", "ftp://x"}}).text, "PMEX API URL must use HTTP or HTTPS");
  // A refused address leaves the stored one in place, so a typing error does not cut off a working
  // gateway.
  EXPECT_EQ(h_.pmex().base_url().value(), gateway_.base_url());

  // Without baseUrl: the built-in address (nobody listens there in the tests).
  auto reset = h_.call("pmex_health", {{"baseUrl", nullptr}});
  // The default is stored although the request to it fails: the address is set apart from the
  // outcome of the exchange.
  EXPECT_EQ(h_.pmex().base_url().value(), std::string(kDefaultPmexBaseUrl));
  EXPECT_FALSE(reset.ok);
  EXPECT_TRUE(reset.text.starts_with("PMEX gateway request failed: ")) << reset.text;
}

// The caller sees the sign-in answer without the token, which stays in the client and is added to
// later requests there.
TEST_F(PmexCommands, LoginKeepsTheTokenNativeAndRequestsCarryIt) {
  auto signed_in = login();
  ASSERT_TRUE(signed_in.ok) << signed_in.text;
  EXPECT_EQ(signed_in.text, R"({"status":200,"body":{"authenticated":true,"login":1001,"name":"Trader"}})");
  // The whole answer text is searched, so the token would be found under any member name.
  EXPECT_EQ(signed_in.text.find(gateway_.token), std::string::npos);
  EXPECT_EQ(token(), gateway_.token);
  const auto login_req = gateway_.server().requests().back();
  // The address is used to reach the gateway and is not repeated in the body.
  EXPECT_EQ(login_req.body, R"({"account":1001,"password":"secret","server":"PMEX-Demo"})");
  EXPECT_EQ(login_req.header("Content-Type"), "application/json");
  // The sign-in itself goes out without a token, as there is none yet.
  EXPECT_FALSE(login_req.header("Authorization"));

  // GET with a body sends it, with its type.
  auto got = h_.call("pmex_request", {{"method", "GET"}, {"path", "/positions?x=1"}, {"body", {{"b", 1}, {"a", 2}}}});
  ASSERT_TRUE(got.ok) << got.text;
  auto req = gateway_.server().requests().back();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/pmex/positions?x=1");
  EXPECT_EQ(req.header("Authorization"), "Bearer " + gateway_.token);
  // Members are sent in sorted order, not in the order given: b then a goes in, a then b comes
  // out.
  EXPECT_EQ(req.body, R"({"a":2,"b":1})");
  EXPECT_EQ(req.header("Content-Type"), "application/json");

  // No body, no Content-Type; a body of 0 is a body.
  ASSERT_TRUE(h_.call("pmex_request", {{"method", "DELETE"}, {"path", "/orders/5"}, {"body", nullptr}}).ok);
  req = gateway_.server().requests().back();
  // A null body counts as no body, so neither content nor its type is sent.
  EXPECT_FALSE(req.header("Content-Type"));
  EXPECT_TRUE(req.body.empty());
  ASSERT_TRUE(h_.call("pmex_request", {{"method", "PATCH"}, {"path", "/"}, {"body", 0}}).ok);
  EXPECT_EQ(gateway_.server().requests().back().body, "0");
}

// Method and path are checked before the session, so a bad request names its own fault even when
// nobody is signed in.
TEST_F(PmexCommands, RequestRefusalsSendNothing) {
  struct Case {
    std::string method, path, text;
  };
  // Methods must match exactly: lower case and a leading space are refused, and PUT is not among
  // those supported. Two leading slashes are refused because by URL rules //evil.example/x would
  // name another host. Only the last row passes both checks and so reaches the session check.
  const std::vector<Case> before_login = {
      {"put", "/x", "Unsupported PMEX HTTP method"},
      {"PUT", "/x", "Unsupported PMEX HTTP method"},
      {" GET", "/x", "Unsupported PMEX HTTP method"},
      {"get", "/x", "Unsupported PMEX HTTP method"},
      {"GET", "x", "PMEX request path must start with one slash"},
      {"GET", "//evil.example/x", "PMEX request path must start with one slash"},
      {"GET", "", "PMEX request path must start with one slash"},
      {"GET", "/dashboard", "PMEX session is not authenticated"},
  };
  for (const auto& c : before_login) {
    EXPECT_EQ(h_.call("pmex_request", {{"method", c.method}, {"path", c.path}}).text, c.text) << c.method << c.path;
  }
  // The requests are counted after all rows, so a refusal that came only after sending would show
  // here.
  EXPECT_TRUE(gateway_.server().requests().empty());
}

// The token goes only to paths under the gateway's base: dot segments are refused.
TEST_F(PmexCommands, DotSegmentsNeverLeaveTheBase) {
  ASSERT_TRUE(login().ok);
  // The sign-in has already been recorded, so the refusals are measured against this count and not
  // against zero.
  const auto sent = gateway_.server().requests().size();
  // A single dot counts as well as two, at the end or in the middle, and percent-encoded dots in
  // either case are recognised, as %2E%2e would otherwise be a way round the rule.
  for (const char* path : {"/../__control/streams", "/market/tick/.", "/market/tick/..", "/market/%2E%2e/x?a=1"}) {
    EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", path}}).text,
              "PMEX request path must not contain . or .. segments")
        << path;
  }
  EXPECT_EQ(gateway_.server().requests().size(), sent);
  // Two dots inside a longer segment are ordinary characters, and the query is not part of the
  // path, so neither is refused; the target arrives unchanged.
  ASSERT_TRUE(h_.call("pmex_request", {{"method", "GET"}, {"path", "/market/tick/EUR..USD?from=../x"}}).ok);
  EXPECT_EQ(gateway_.server().requests().back().target, "/pmex/market/tick/EUR..USD?from=../x");
}

// A 200 without a usable token is a failed sign-in but does not end the session already held,
// whereas a refusal by the gateway does.
TEST_F(PmexCommands, LoginAnswersWithoutAUsableToken) {
  ASSERT_TRUE(login().ok);
  // An empty token, one that is not a string, a JSON body without one and a body that is not JSON
  // at all lead to the same text.
  const std::vector<std::string> bodies = {R"({"token":""})", R"({"token":5})", R"({"ok":true})", "plain text"};
  for (const auto& body : bodies) {
    gateway_.script_login(FakePmexGateway::Scripted{200, body, body[0] == '{' ? "application/json" : "text/plain"});
    EXPECT_EQ(login().text, "PMEX login response did not contain a session token") << body;
    EXPECT_EQ(token(), gateway_.token) << "an earlier session is kept";
  }
  // A refused sign-in drops the earlier session.
  gateway_.script_login(std::nullopt);
  // With the script removed the gateway judges the password itself, and its refusal clears the
  // token.
  EXPECT_EQ(login("wrong").text, "Invalid account or password");
  EXPECT_FALSE(token());
}

// Error answers other than 401 report their text and keep the session; a 401 ends it.
TEST_F(PmexCommands, AnswersOutside2xxAnd401) {
  ASSERT_TRUE(login().ok);
  struct Case {
    int status;
    std::string body, content_type, text;
  };
  // A body that is not JSON becomes the error text as it stands, even when empty, so the 503 row
  // expects "" and no general text. The JSON array holds no usable member and falls back to the
  // status.
  const std::vector<Case> cases = {
      {500, R"({"error":{"message":"m","code":1}})", "application/json", "m"},
      {502, "<html><body>Bad gateway</body></html>", "text/html", "<html><body>Bad gateway</body></html>"},
      {503, "", "text/plain", ""},
      {500, "[1]", "application/json", "PMEX request failed with HTTP 500"},
  };
  for (const auto& c : cases) {
    gateway_.script_catch_all(FakePmexGateway::Scripted{c.status, c.body, c.content_type});
    EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}}).text, c.text);
    EXPECT_EQ(token(), gateway_.token);
  }
  // A successful answer that is not JSON is wrapped as {"message": ...}, so the caller gets an
  // object even for an empty body.
  gateway_.script_catch_all(FakePmexGateway::Scripted{200, "", "text/plain"});
  EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}}).text, R"({"status":200,"body":{"message":""}})");
  gateway_.script_catch_all(FakePmexGateway::Scripted{201, "queued", "text/plain"});
  // The gateway's own status is passed on, 201 here, and not flattened to 200.
  EXPECT_EQ(h_.call("pmex_request", {{"method", "POST"}, {"path", "/orders"}}).text,
            R"({"status":201,"body":{"message":"queued"}})");

  gateway_.script_catch_all(FakePmexGateway::Scripted{401, R"({"detail":"expired"})"});
  EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}}).text, "expired");
  // The 401 still delivers its own text, "expired", but the token is dropped on the way, so the
  // next call is refused for lack of a session.
  EXPECT_FALSE(token());
  EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}}).text, "PMEX session is not authenticated");
}

// Logging out without a session succeeds quietly, so callers need not check first.
TEST_F(PmexCommands, LogoutSendsOnlyWithATokenAndAlwaysDropsIt) {
  EXPECT_EQ(h_.call("pmex_logout").text, "null");
  EXPECT_TRUE(gateway_.server().requests().empty());

  ASSERT_TRUE(login().ok);
  EXPECT_EQ(h_.call("pmex_logout").text, "null");
  const auto req = gateway_.server().requests().back();
  EXPECT_EQ(req.target, "/pmex/auth/logout");
  EXPECT_EQ(req.header("Authorization"), "Bearer " + gateway_.token);
  EXPECT_EQ(req.body, "{}");
  EXPECT_FALSE(token());
  const auto count = gateway_.server().requests().size();
  EXPECT_EQ(h_.call("pmex_logout").text, "null");
  // The second logout has no token left and sends nothing, so the count stays the same.
  EXPECT_EQ(gateway_.server().requests().size(), count);

  // An unreachable gateway: the failure is reported, the token is gone anyway.
  ASSERT_TRUE(login().ok);
  gateway_.server().stop();
  auto out = h_.call("pmex_logout");
  EXPECT_TRUE(out.text.starts_with("PMEX gateway request failed: ")) << out.text;
  // The token goes even when the gateway could not be told, so a failed logout does not leave the
  // user signed in here.
  EXPECT_FALSE(token());
  EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", "/x"}}).text, "PMEX session is not authenticated");
}

// The token belongs to the gateway that issued it: neither a redirect nor a change of address may
// carry it elsewhere.
TEST_F(PmexCommands, TokenNeverReachesAnotherServer) {
  ASSERT_TRUE(login().ok);
  FakePmexGateway other;

  // A redirect to another origin loses the Authorization header.
  gateway_.redirect("/pmex/dashboard", other.base_url() + "/dashboard");
  other.script_catch_all(FakePmexGateway::Scripted{200, R"({"who":"other"})"});
  auto moved = h_.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}});
  ASSERT_TRUE(moved.ok) << moved.text;
  EXPECT_EQ(moved.text, R"({"status":200,"body":{"who":"other"}})");
  // Confirms that the redirect was followed; without this the missing header below would prove
  // nothing.
  ASSERT_EQ(other.server().requests().size(), 1u);
  EXPECT_FALSE(other.server().requests()[0].header("Authorization"));

  // A redirect within the gateway keeps it.
  gateway_.redirect("/pmex/moved", "/pmex/echo", 302);
  auto inside = h_.call("pmex_request", {{"method", "GET"}, {"path", "/moved"}});
  ASSERT_TRUE(inside.ok) << inside.text;
  EXPECT_EQ(gateway_.server().requests().back().target, "/pmex/echo");
  // The redirect stays on the same origin, so the token goes along to the new path.
  EXPECT_EQ(gateway_.server().requests().back().header("Authorization"), "Bearer " + gateway_.token);

  // Choosing another gateway address drops the session; the same one keeps it.
  ASSERT_TRUE(h_.call("pmex_health", {{"baseUrl", gateway_.base_url()}}).ok);
  EXPECT_EQ(token(), gateway_.token);
  ASSERT_TRUE(h_.call("pmex_health", {{"baseUrl", other.base_url()}}).ok);
  // The health check on the other address is enough to end the session; no sign-in there is
  // needed.
  EXPECT_FALSE(token());
  EXPECT_EQ(h_.call("pmex_request", {{"method", "GET"}, {"path", "/x"}}).text, "PMEX session is not authenticated");
}

// The gateway holds its answer for 4 s against the fixture's 1.5 s limit, and the text has to say
// that time ran out.
TEST_F(PmexCommands, StalledGatewayTimesOut) {
  ASSERT_TRUE(login().ok);
  gateway_.stall(4s);
  auto out = h_.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}});
  EXPECT_TRUE(out.text.starts_with("PMEX gateway request failed: ")) << out.text;
  EXPECT_NE(out.text.find("timed out"), std::string::npos) << out.text;
}

// The address is spelled out here and not taken from the constant, so changing the default fails
// this test. No session exists before a sign-in.
TEST(PmexClientDefaults, TimeOutsAndAddress) {
  auto client = PmexClient::create().value();
  EXPECT_EQ(client->config().connect_timeout, 10s);
  EXPECT_EQ(client->config().timeout, 45s);
  EXPECT_EQ(client->config().max_redirects, 10);
  EXPECT_EQ(client->base_url().value(), "http://127.0.0.1:8080/pmex");
  EXPECT_FALSE(client->session_token().value());
}

// The address moving to another gateway while an answer of the old one is on its way.
TEST(PmexBindingRace, TheOldGatewaysLateAnswerNeitherLendsNorDropsAToken) {
  FakePmexGateway first, second;
  PmexClientConfig config;
  // Well above the 400 ms stalls below, so the late answers arrive and do not end as time-outs.
  config.timeout = 5s;
  testing::CommandHarness h(config);
  // Returns a future at once, so the test can go on while the answer is pending.
  const auto login = [&](FakePmexGateway& g) {
    return h.post("pmex_login",
                  {{"request", {{"baseUrl", g.base_url()}, {"account", 7}, {"password", "secret"}, {"server", "Demo"}}}});
  };
  // Waits until the gateway has recorded the request. Without this the address could move before
  // the request was sent, and there would be no race to test.
  const auto seen = [](FakePmexGateway& g, const std::string& target) {
    return g.server().wait_until(
        [&] {
          for (const auto& r : g.server().requests()) {
            if (r.target == target) return true;
          }
          return false;
        },
        5s);
  };

  // A sign-in on the first gateway whose answer lands after the address moved.
  first.stall(400ms);
  auto late_login = login(first);
  ASSERT_TRUE(seen(first, "/pmex/auth/login"));
  ASSERT_TRUE(h.call("pmex_health", {{"baseUrl", second.base_url()}}).ok);
  const auto answered = late_login.get();
  EXPECT_FALSE(answered.ok);
  // The sign-in itself worked, but its gateway is no longer the chosen one, so the token is
  // discarded and the caller is told why.
  EXPECT_EQ(answered.text, kPmexUrlChangedText);
  EXPECT_FALSE(h.pmex().session_token().value());
  EXPECT_EQ(h.call("pmex_request", {{"method", "GET"}, {"path", "/dashboard"}}).text, "PMEX session is not authenticated");
  // Also checks the server side: nothing the second gateway received carried a token.
  for (const auto& r : second.server().requests()) EXPECT_FALSE(r.header("Authorization")) << r.target;

  // A 401 from the first gateway after signing in to the second keeps the second's token.
  first.stall(0ms);
  // The stall is switched off so that this sign-in completes quickly; it also moves the address
  // back to the first gateway.
  ASSERT_TRUE(login(first).get().ok);
  first.script_catch_all(FakePmexGateway::Scripted{401, R"({"detail":"expired"})"});
  // Set only after the sign-in, so the delay falls on the request for positions.
  first.stall(400ms);
  auto late_401 = h.post("pmex_request", {{"method", "GET"}, {"path", "/positions"}});
  ASSERT_TRUE(seen(first, "/pmex/positions"));
  // Moves the address and stores a new token while the first gateway's 401 is still being held
  // back.
  ASSERT_TRUE(login(second).get().ok);
  // The caller still gets the old gateway's own words; only the effect on the session is
  // suppressed.
  EXPECT_EQ(late_401.get().text, "expired");
  EXPECT_EQ(h.pmex().session_token().value(), second.token);
}

}  // namespace
}  // namespace qm
