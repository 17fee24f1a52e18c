// The OMS commands through the dispatcher against the fake OMS and fake engine.
#include <gtest/gtest.h>

#include "fakes/fake_oms.h"
#include "oms/oms_api.h"
#include "oms_test_support.h"

namespace qm {
namespace {

using fakes::FakeEngine;
using fakes::FakeOms;
using fakes::Reply;
using testing::Harness;

// Passing through a map fixes the result as a JSON object with its keys sorted, so the order in
// which a test lists the arguments has no effect on what the command gets.
Json args(std::initializer_list<std::pair<const std::string, Json>> items) { return Json(std::map<std::string, Json>(items)); }

// A signed-in client with its own fake server. Member order matters: url is read from oms, which
// must already exist, and destruction runs backwards, so the harness goes before the server it
// talks to.
struct Signed {
  FakeOms oms;
  Harness h;
  std::string url;
  Signed() : url(oms.base_url()) {
    // A constructor cannot use the ASSERT macros, because they return a value-less statement on
    // failure. EXPECT is used instead, so a failed login is reported and the test body still runs.
    auto a = h.call("oms_login", args({{"serverUrl", url}, {"username", "alice"}, {"password", "secret"}}));
    EXPECT_TRUE(a.ok && a.json()["ok"].get<bool>()) << a.text;
    // Drops the login request from the record. Tests built on this struct can then count from
    // zero: MethodPathAndBodyRules expects exactly 2 requests, both its own.
    oms.server().clear_requests();
  }
  // A null body means no body: the OPTIONS call in MethodPathAndBodyRules leaves it at the default
  // and goes out without a content-type header. Other JSON values, 0 and {} included, are sent as
  // they are.
  testing::Answer request(const std::string& method, const std::string& path, Json body = nullptr) {
    return h.call("oms_request", args({{"serverUrl", url}, {"method", method}, {"path", path}, {"body", body}}));
  }
};

TEST(OmsSession, WithoutSessionCookieAnswersAnonymousWithoutAsking) {
  FakeOms oms;
  // The saved state does hold a session value, yet the session check below behaves as if there
  // were none. The URL and the user come back from saved state; the session cookie does not.
  Harness h(R"({"server_url":")" + oms.base_url() + R"(","cookies":{"session":"v1.old","csrf":"t"},
      "user":{"id":"1","username":"u","displayName":"d","role":"client"}})");
  EXPECT_EQ(h.call("oms_saved_server").text, quote_json(oms.base_url()));
  EXPECT_EQ(h.call("oms_cached_user").json()["username"], "u");
  const auto a = h.call("oms_session", args({{"serverUrl", oms.base_url()}}));
  EXPECT_EQ(a.text, R"({"state":"anonymous","user":null,"redirectTo":null,"error":null})");
  EXPECT_TRUE(oms.server().requests().empty());
  EXPECT_TRUE(h.saved());  // nothing cleared
}

TEST(OmsSession, NonClientRoleIsCleared) {
  Signed s;
  // The server itself says "authenticated" here. The role alone turns the answer into "anonymous"
  // with an error, and the redirect it offered is dropped as well.
  s.oms.server().script("GET", "/api/auth/session",
                        Reply::json(200, R"({"state":"authenticated","session":{"user":{"id":"1","username":"d",
                            "displayName":"D","role":"Dealer"}},"redirectTo":"/oms/trading"})"));
  const auto a = s.h.call("oms_session", args({{"serverUrl", s.url}}));
  EXPECT_EQ(a.text, R"({"state":"anonymous","user":null,"redirectTo":null,"error":"This app is for client accounts only."})");
  EXPECT_FALSE(s.h.saved());
  // This clear also forgets the server address. A change of URL behaves differently: OmsBinding
  // shows the new address being kept as the saved one.
  EXPECT_EQ(s.h.call("oms_saved_server").text, "null");
  EXPECT_EQ(s.h.call("oms_get_access_token").text, "null");
}

TEST(OmsSession, AuthenticatedAnswerStoresUserAndLanding) {
  Signed s;
  // The role is compared without regard to case but passed on as the server spelled it, so
  // "CLIENT" is accepted and stays "CLIENT". The reply lists no account codes or permissions, and
  // both come out as empty arrays rather than null.
  s.oms.server().script("GET", "/api/auth/session",
                        Reply::json(200, R"({"state":"authenticated","session":{"user":{"id":"9","username":"c",
                            "displayName":"C","role":"CLIENT"}},"redirectTo":"/oms/orders"})"));
  // The trailing slash must not count as a different server, or this call would be refused and the
  // session dropped.
  const auto a = s.h.call("oms_session", args({{"serverUrl", s.url + "/"}}));
  EXPECT_EQ(a.text, R"({"state":"authenticated","user":{"id":"9","username":"c","displayName":"C","role":"CLIENT",)"
                    R"("accountCodes":[],"permissions":[]},"redirectTo":"/oms/orders","error":null})");
  // The saved text is indented JSON with a blank after the colon, so the search string needs that
  // blank too.
  EXPECT_NE(s.h.saved()->find("\"redirect_to\": \"/oms/orders\""), std::string::npos);
  // An expired answer clears, with the server's own message.
  s.oms.server().script("GET", "/api/auth/session",
                        Reply::json(401, R"({"state":"expired","error":{"message":"Session expired"}})"));
  const auto b = s.h.call("oms_session", args({{"serverUrl", s.url}}));
  EXPECT_EQ(b.json()["state"], "expired");
  EXPECT_EQ(b.json()["error"], "Session expired");
  EXPECT_FALSE(s.h.saved());
}

// A refused login is an ordinary answer with ok false, an error text and an errorCode, so the page
// can react to the code without matching words. Refusals found on the client's side use the same
// shape as those the server sends.
TEST(OmsLogin, RefusalsResolveWithTheirCodes) {
  FakeOms oms;
  Harness h;
  const auto login = [&](const char* user, const char* pass) {
    return h.call("oms_login", args({{"serverUrl", oms.base_url()}, {"username", user}, {"password", pass}})).json();
  };
  // Blank input counts as missing, for the password as well as the username. Both are turned down
  // before anything is sent, which the empty request list below confirms.
  EXPECT_EQ(login("  ", "x")["errorCode"], "missing_username");
  EXPECT_EQ(login("alice", " ")["errorCode"], "missing_password");
  EXPECT_TRUE(oms.server().requests().empty());
  auto wrong = h.call("oms_login", args({{"serverUrl", oms.base_url()}, {"username", "alice"}, {"password", "nope"}}));
  EXPECT_EQ(
      wrong.text,
      R"({"ok":false,"user":null,"redirectTo":null,"error":"Invalid username or password","errorCode":"INVALID_CREDENTIALS"})");

  // An empty code stands for a JSON null errorCode, which the loop translates before it compares.
  struct Case {
    Reply reply;
    std::string error, code;
  };
  // The replies build on each other so that one thing changes at a time: first no cookie, then a
  // cookie with the wrong prefix, then the same reply with status 200 instead of 201.
  Reply no_cookie = Reply::json(201, R"({"data":{"accessToken":"a","refreshToken":"r","session":{"csrf":"c"}}})");
  Reply bad_cookie = no_cookie;
  bad_cookie.headers.emplace_back("Set-Cookie", "bramwel_session=v2.x; Path=/");
  Reply ok_200 = bad_cookie;
  // Only 201 counts as a successful login. This reply still has the malformed cookie, but the
  // error names the status, so the status is judged before the cookie.
  ok_200.status = 200;
  Reply html = Reply::text(502, "<html>bad gateway</html>", "text/html");
  // The last row pins the order of two checks: it has an empty csrf and no cookie either, and the
  // csrf is what gets reported. The body is therefore examined before the cookie.
  const Case cases[] = {
      {no_cookie, "Login succeeded but no bramwel_session cookie was returned", "missing_engine_cookie"},
      {bad_cookie, "Engine session cookie is malformed (expected v1. prefix)", "invalid_engine_cookie"},
      {ok_200, "Authentication failed (HTTP 200)", ""},
      {html, "Authentication failed (HTTP 502)", ""},
      {Reply::json(201, R"({"data":{"accessToken":"a","refreshToken":"r","session":{"csrf":""}}})"),
       "NestJS response missing 'data.session.csrf'", "invalid_response"},
  };
  for (const auto& c : cases) {
    oms.server().script("POST", "/api/v1/auth/login", c.reply);
    auto r = login("alice", "secret");
    EXPECT_EQ(r["error"], c.error);
    EXPECT_EQ(r["errorCode"], c.code.empty() ? Json(nullptr) : Json(c.code));
    // Several of these replies carry an access token. A login that fails at a later check must
    // leave nothing behind, neither a token in memory nor a saved session.
    EXPECT_EQ(h.call("oms_get_access_token").text, "null");
    EXPECT_FALSE(h.saved());
  }
}

// Below the command a failed exchange keeps the transport's code and step; only the
// command turns it into the words.
TEST(OmsApi, AFailedExchangeKeepsTheTransportCode) {
  Harness h;
  // A free port has no listener, so the connection is refused at once and the failure lands in the
  // connect step without waiting for a timeout.
  const std::string closed = "http://127.0.0.1:" + std::to_string(fakes::free_port());
  // The method is given in lower case on purpose. The expected texts say "GET /api/x", so it is
  // normalised before the message is built.
  const oms::Call call{closed, "get", "/api/x", std::nullopt};
  struct Case {
    const char* name;
    // A plain function pointer lets one loop drive both entry points. The engine call takes a
    // larger argument, so a lambda without captures wraps it and converts to this type.
    oms::ApiResult<oms::CallAnswer> (*run)(OmsClient&, const oms::Call&);
    std::string what;
  };
  const Case cases[] = {
      {"request", oms::request, "OMS request failed (GET /api/x)"},
      {"engine call",
       [](OmsClient& o, const oms::Call& c) {
         return oms::engine_call(o, {c, {}, {}, {}});
       },
       "Engine probe failed (GET /api/x)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = c.run(h.oms(), call);
    // Must stop here on an unexpected success, because the next line reads the error, and the
    // cause is dereferenced after that.
    ASSERT_FALSE(answer);
    const auto& e = answer.error();
    ASSERT_TRUE(e.cause);
    EXPECT_TRUE(e.is(net::ErrorCode::unreachable)) << e.cause->text;
    EXPECT_EQ(e.cause->step, net::Step::connect);
    EXPECT_EQ(e.what, c.what);
    // The full text is the step's own words, then a colon and the transport's text, for example
    // "OMS request failed (GET /api/x): " and the reason.
    EXPECT_EQ(net::error_text(e), c.what + ": " + e.cause->text);
  }
  // A refusal by the client's own rule carries no transport error.
  auto refused = oms::request(h.oms(), {closed, "GET", "api/x", std::nullopt});
  // The path lacks its leading slash. The port is closed here too, so the absence of a cause shows
  // that the rule was applied before a connection was tried; the error text is then the rule's
  // message alone.
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().cause);
  EXPECT_EQ(net::error_text(refused.error()), "API path must start with /");
}

// When an answer looks like an authentication error, the client asks the session endpoint before
// it decides. That second answer settles both the authError code and whether the local session
// survives.
TEST(OmsRequest, AuthenticationErrorsProbeAndClear) {
  struct Case {
    Reply answer;
    std::optional<Reply> probe;  // nullopt: the probe itself fails
    std::string auth_error;
    bool cleared;
  };
  // A probe whose body cannot be parsed says nothing about the session. The session is kept and
  // the code stays "unauthorized", so a passing server fault does not sign the user out.
  Reply probe_fails = Reply::text(200, "not json");
  // An unknown state such as "weird" clears just as "anonymous" does; only "authenticated" or an
  // unreadable probe keeps the session after a 401. An error code in a 200 body counts too and is
  // passed on in lower case, so "EXPIRED" becomes "expired". A 403 with FORBIDDEN is no
  // authentication error, so that row expects no probe.
  const Case cases[] = {
      {Reply::json(401, "{}"), Reply::json(200, R"({"state":"authenticated"})"), "unauthorized", false},
      {Reply::json(401, "{}"), Reply::json(200, R"({"state":"anonymous"})"), "session_expired", true},
      {Reply::json(401, "{}"), Reply::json(401, R"({"state":"expired"})"), "session_expired", true},
      {Reply::json(401, "{}"), Reply::json(200, R"({"state":"weird"})"), "session_expired", true},
      {Reply::json(401, "{}"), probe_fails, "unauthorized", false},
      {Reply::json(200, R"({"code":"EXPIRED"})"), Reply::json(200, R"({"state":"expired"})"), "expired", true},
      {Reply::json(403, R"({"error":{"code":"FORBIDDEN","message":"Forbidden"}})"), std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    // A fresh sign-in for each row, since a row that clears the session would otherwise decide the
    // outcome of the next one.
    Signed s;
    s.oms.server().script("GET", "/api/oms/accounts", c.answer);
    if (c.probe) s.oms.server().script("GET", "/api/auth/session", *c.probe);
    const auto a = s.request("GET", "/api/oms/accounts");
    // This ok is the command's, not the server's: an HTTP 401 is still an answer and resolves.
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.json()["authError"], c.auth_error.empty() ? Json(nullptr) : Json(c.auth_error)) << a.text;
    EXPECT_EQ(!s.h.saved().has_value(), c.cleared) << a.text;
    EXPECT_EQ(s.oms.server().requests_to("/api/auth/session").size(), c.auth_error.empty() ? 0u : 1u);
  }
}

TEST(OmsRequest, A401ThatDeletesTheSessionCookieNeedsNoProbe) {
  Signed s;
  Reply r = Reply::json(401, R"({"error":{"code":"UNAUTHORIZED"}})");
  // The jar has to take in this deletion before the 401 is judged. In the other order the probe
  // would still find the old cookie and go out to the server.
  r.headers.emplace_back("Set-Cookie", "bramwel_session=deleted; Max-Age=0");
  s.oms.server().script("GET", "/api/oms/accounts", r);
  const auto a = s.request("GET", "/api/oms/accounts");
  // The probe finds no session cookie left: "anonymous" without a request, so the
  // local session is cleared and the code says the session ended.
  EXPECT_EQ(a.json()["authError"], "session_expired") << a.text;
  EXPECT_TRUE(s.oms.server().requests_to("/api/auth/session").empty());
  EXPECT_FALSE(s.h.saved());
  // Without a session cookie a 401 is session_expired with no probe at all.
  FakeOms fresh;
  Harness h;
  // Nobody has signed in here, so there is no bound server to compare with and the request is
  // sent. The fake answers 401 by itself, without a script.
  const auto b = h.call("oms_request", args({{"serverUrl", fresh.base_url()}, {"method", "get"}, {"path", "/api/oms/x"}}));
  EXPECT_EQ(
      b.text,
      R"({"ok":false,"status":401,"body":{"error":{"code":"UNAUTHORIZED","message":"Unauthorized"}},"authError":"session_expired"})");
  EXPECT_TRUE(fresh.server().requests_to("/api/auth/session").empty());
}

TEST(OmsRequest, MethodPathAndBodyRules) {
  Signed s;
  // Blanks around a method are trimmed and its case is ignored, as " patch " shows below, but a
  // blank inside it is refused. A path of blanks trims to nothing and so fails the leading-slash
  // rule.
  EXPECT_EQ(s.request("GE T", "/x").text, "Unsupported HTTP method: GE T");
  EXPECT_EQ(s.request("GET", "x").text, "API path must start with /");
  EXPECT_EQ(s.request("GET", "   ").text, "API path must start with /");
  const auto patch = s.request(" patch ", " /api/oms/p?q=1 ", Json::object());
  EXPECT_EQ(patch.json()["body"]["method"], "PATCH") << patch.text;
  const auto options = s.request("OPTIONS", "/api/oms/o");
  const auto reqs = s.oms.server().requests();
  // Two requests from five calls: the three refusals above sent nothing.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/api/oms/p?q=1");
  EXPECT_EQ(reqs[0].body, "{}");
  // PATCH changes data and carries the CSRF token, OPTIONS does not. An empty object is still a
  // body and goes out as "{}".
  EXPECT_TRUE(reqs[0].header("x-csrf-token"));
  EXPECT_FALSE(reqs[1].header("x-csrf-token"));
  EXPECT_FALSE(reqs[1].header("content-type"));
  s.oms.server().script("GET", "/api/oms/html", Reply::text(500, "<html>x</html>", "text/html"));
  // A body that is not JSON becomes null instead of failing the command, so the page still learns
  // the status.
  EXPECT_EQ(s.request("GET", "/api/oms/html").text, R"({"ok":false,"status":500,"body":null,"authError":null})");
  // A body value of 0 is a body.
  s.request("POST", "/api/oms/zero", 0);
  EXPECT_EQ(s.oms.server().requests_to("/api/oms/zero").at(0).body, "0");
}

TEST(OmsDownload, BodiesNamesAndItsOwnProbeRule) {
  Signed s;
  const auto dl = [&](const std::string& path) {
    return s.h.call("oms_download", args({{"serverUrl", s.url}, {"method", "GET"}, {"path", path}})).json();
  };
  // The file's bytes travel inside a JSON answer, which holds only text, hence the base64. The
  // name and content type come along for saving it.
  auto ok = s.h.call("oms_download", args({{"serverUrl", s.url}, {"method", "GET"}, {"path", "/api/oms/reports/export"}}));
  EXPECT_EQ(ok.text, R"({"ok":true,"status":200,"contentType":"text/csv","filename":"report 2024.csv",)"
                     R"("base64":"c3ltYm9sLHF0eQpPR0RDLDEwCg==","error":null,"authError":null})");
  s.oms.server().script("GET", "/api/oms/none", Reply::text(404, "", "text/html"));
  // The error text is taken from the response body where there is one. With an empty body, as
  // here, a sentence with the status takes its place.
  EXPECT_EQ(dl("/api/oms/none")["error"], "Download failed (404)");
  s.oms.server().script("GET", "/api/oms/long", Reply::text(404, std::string(300, 'h'), "text/html"));
  // Body text is cut to 200 characters: 300 go in, 200 come out, so a whole error page does not
  // end up in a message.
  EXPECT_EQ(dl("/api/oms/long")["error"], std::string(200, 'h'));
  s.oms.server().script("GET", "/api/oms/deny", Reply::json(403, R"({"error":{"code":"FORBIDDEN"}})"));
  // This JSON error has a code but no message, so the raw body serves as the text.
  EXPECT_EQ(dl("/api/oms/deny")["error"], R"({"error":{"code":"FORBIDDEN"}})");
  // A 401 with an HTML body has no code at all.
  s.oms.server().script("GET", "/api/oms/html401", Reply::text(401, "<p>login</p>", "text/html"));
  auto html = dl("/api/oms/html401");
  // This differs from oms_request, where a 401 with the body "{}" is already "unauthorized" and
  // leads to a probe. A download needs a readable code before it looks at the session.
  EXPECT_EQ(html["authError"], nullptr);
  EXPECT_EQ(html["error"], "<p>login</p>");
  EXPECT_TRUE(s.oms.server().requests_to("/api/auth/session").empty());
  // Only "expired" or "anonymous" clears here; another state keeps the session.
  s.oms.server().script("GET", "/api/oms/auth", Reply::json(401, R"({"error":"Session expired"})"), 2);
  // The path above is scripted for two answers, one for each download below. The session state is
  // scripted one answer at a time, so the first probe sees "weird" and the second "expired".
  s.oms.server().script("GET", "/api/auth/session", Reply::json(200, R"({"state":"weird"})"));
  auto kept = dl("/api/oms/auth");
  // An error given as a plain string serves twice: in lower case as the code and unchanged as the
  // message.
  EXPECT_EQ(kept["authError"], "session expired");
  EXPECT_EQ(kept["error"], "Session expired");
  EXPECT_TRUE(s.h.saved());
  s.oms.server().script("GET", "/api/auth/session", Reply::json(200, R"({"state":"expired"})"));
  dl("/api/oms/auth");
  EXPECT_FALSE(s.h.saved());
}

// The session belongs to one server address. Spellings of that address are treated as equal; a
// different one ends the session before a request leaves.
TEST(OmsBinding, SameUrlKeepsDifferentUrlClears) {
  Signed s;
  std::string upper = s.url;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.replace(0, 4, "http");  // the scheme itself must stay lower case
  EXPECT_TRUE(s.request("GET", "/api/oms/a").ok);
  // Upper-case letters, a leading blank and three trailing slashes still name the bound server.
  // The saved address keeps its first spelling.
  auto same = s.h.call("oms_request", args({{"serverUrl", " " + upper + "///"}, {"method", "GET"}, {"path", "/api/oms/a"}}));
  EXPECT_TRUE(same.ok) << same.text;
  EXPECT_EQ(s.h.call("oms_saved_server").text, quote_json(s.url));
  FakeOms other;
  // The first call with a new address fails, drops the session and contacts nobody, but it does
  // store that address. This is why the identical call further down goes through: by then the
  // address is the bound one, with no session left to send.
  auto changed = s.h.call("oms_request", args({{"serverUrl", other.base_url()}, {"method", "GET"}, {"path", "/api/oms/a"}}));
  EXPECT_FALSE(changed.ok);
  EXPECT_EQ(changed.text, "OMS server URL changed. Please sign in again with the new URL.");
  EXPECT_FALSE(s.h.saved());
  EXPECT_TRUE(other.server().requests().empty());
  EXPECT_EQ(s.h.call("oms_saved_server").text, quote_json(other.base_url()));
  EXPECT_EQ(s.h.call("oms_get_access_token").text, "null");
  auto next = s.h.call("oms_request", args({{"serverUrl", other.base_url()}, {"method", "GET"}, {"path", "/api/oms/a"}}));
  EXPECT_TRUE(next.ok);
  EXPECT_EQ(other.server().requests().size(), 1u);
}

TEST(OmsRefreshAndLogout, SecretsStayWithTheBoundServer) {
  Signed s;
  FakeOms stranger;
  // Another server gets neither the refresh token nor the session cookie.
  auto refused = s.h.call("nest_refresh", args({{"serverUrl", stranger.base_url()}}));
  // A refused refresh leaves the session alone, unlike oms_request with another address, which
  // clears it.
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(s.h.saved());
  auto refreshed = s.h.call("nest_refresh", args({{"serverUrl", s.url}}));
  ASSERT_TRUE(refreshed.ok) << refreshed.text;
  EXPECT_EQ(refreshed.json()["ok"], true);
  // The refresh answer contains the session description exactly as nest_session_bootstrap gives it
  // afterwards, so the page needs no second call to catch up.
  EXPECT_NE(refreshed.text.find(s.h.call("nest_session_bootstrap").text), std::string::npos) << refreshed.text;
  EXPECT_EQ(s.h.call("oms_get_access_token").text, "\"access-refresh-2\"");

  // Signing out with another address still signs out locally and answers null, but that server
  // receives nothing.
  EXPECT_EQ(s.h.call("oms_logout", args({{"serverUrl", stranger.base_url()}})).text, "null");
  EXPECT_TRUE(stranger.server().requests().empty());
  EXPECT_FALSE(s.h.saved());
  EXPECT_EQ(s.h.call("oms_saved_server").text, "null");
  EXPECT_EQ(s.h.call("nest_refresh", args({{"serverUrl", s.url}})).text,
            "No refresh token available \xE2\x80\x94 please sign in again.");

  // A refresh the server refuses ends the session.
  Signed t;
  t.oms.server().script("POST", "/api/v1/auth/refresh", Reply::json(401, ""));
  auto failed = t.h.call("nest_refresh", args({{"serverUrl", t.url}}));
  // A refresh refused by the server resolves with ok false and an error field. Having no refresh
  // token, as just above, fails the command instead, with the bare sentence as its text.
  EXPECT_EQ(failed.text, "{\"ok\":false,\"error\":\"Refresh failed (HTTP 401) \xE2\x80\x94 please sign in again.\"}");
  EXPECT_FALSE(t.h.saved());
}

TEST(OmsHealth, MessagesAndFallback) {
  FakeOms oms;
  Harness h;
  const auto health = [&] { return h.call("oms_health", args({{"serverUrl", oms.base_url()}})); };
  // The message is put together from the fields: a live flag of false reads "sim-only", true reads
  // "live-mutations=on" and a missing one "live=?". A missing partial-login flag stays null
  // instead of turning into false.
  EXPECT_EQ(health().text,
            R"({"ok":true,"status":"ok","environment":"test","databaseConnected":true,)"
            R"("liveMutationEnabled":false,"partialLoginEnabled":null,"message":"Connected · env=test · db=ok · sim-only"})");
  oms.server().script("GET", "/api/v1/health", Reply::json(200, R"({"data":null})"));
  // With no data the environment is "?" while the database counts as down, because only a positive
  // report makes it "ok".
  EXPECT_EQ(health().json()["message"], "Connected · env=? · db=down · live=?");
  oms.server().script("GET", "/api/v1/health", Reply::json(503, R"({"status":"degraded","liveMutationEnabled":true})"));
  // A 503 with a readable body still means the server was reached. The status word appears in
  // brackets here; the 200 reply below that reports "Degraded" gets the same sentence without
  // them.
  EXPECT_EQ(health().json()["message"], "Server reachable but degraded (degraded) · live-mutations=on");
  oms.server().script("GET", "/api/v1/health", Reply::json(200, R"({"status":"Degraded","features":{"partialLogin":true}})"));
  auto d = health().json();
  EXPECT_EQ(d["message"], "Server reachable but degraded · live=?");
  // The flag is also found when it sits under features with the shorter name.
  EXPECT_EQ(d["partialLoginEnabled"], true);
  oms.server().script("GET", "/api/v1/health", Reply::text(404, "<html/>", "text/html"));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The rest of the text is the parser's and is not pinned.
  EXPECT_EQ(health().text.rfind("Invalid health response: ", 0), 0u);
  // The parser's excerpt of a body that is not UTF-8 reaches the page as valid text.
  oms.server().script("GET", "/api/v1/health", Reply::text(200, "\xFF\xC3(", "application/json"));
  // Neither byte can stand here in UTF-8: 0xFF does not occur in it at all, and 0xC3 needs a
  // continuation byte, which "(" is not.
  const auto garbled = health().text;
  EXPECT_EQ(garbled.rfind("Invalid health response: ", 0), 0u);
  EXPECT_TRUE(valid_utf8(garbled)) << garbled;
  // Nothing listens any more: neither path answers.
  oms.server().stop();
  auto refused = h.call("oms_health", args({{"serverUrl", oms.base_url()}}));
  // A server that cannot be reached has its own wording, apart from one that answers with
  // something unreadable.
  EXPECT_EQ(refused.text.rfind("Cannot reach OMS server: ", 0), 0u) << refused.text;
}

TEST(EngineProbe, OptionsAndBodyRules) {
  Signed s;
  FakeEngine engine;
  // The engine's address differs from the signed-in OMS, yet a probe neither fails nor drops the
  // session, and the session cookie goes along unless auth is "none".
  const auto probe = [&](Json a) {
    a["serverUrl"] = engine.base_url() + "/";
    return s.h.call("engine_probe", a);
  };
  EXPECT_EQ(probe(args({{"method", "GET"}, {"path", "/health"}})).text,
            R"({"ok":true,"status":200,"body":{"status":"ok"},"authError":null})");
  // Option words are matched without regard to case, so "NONE" and "Omit" both work. They are not
  // trimmed, which the " none" probe below relies on.
  EXPECT_EQ(probe(args({{"method", "GET"}, {"path", "/ready"}, {"auth", "NONE"}, {"origin", "Omit"}})).json()["body"]["ready"],
            true);
  probe(args({{"method", "POST"},
              {"path", "/v1/orders"},
              {"body", Json{{"b", 1}, {"a", 2}}},
              {"origin", " custom "},
              {"csrf", "omit"}}));
  probe(args({{"method", "post"}, {"path", "/v1/orders"}, {"origin", "AUTO"}, {"auth", " none"}}));
  const auto reqs = engine.server().requests();
  ASSERT_EQ(reqs.size(), 4u);
  // Without an origin option the engine's own address is sent, minus the trailing slash that the
  // helper adds.
  EXPECT_EQ(reqs[0].header("origin"), engine.base_url());
  EXPECT_TRUE(reqs[0].header("cookie"));
  EXPECT_FALSE(reqs[0].header("x-requested-with"));
  EXPECT_FALSE(reqs[1].header("cookie"));
  EXPECT_FALSE(reqs[1].header("origin"));
  EXPECT_EQ(reqs[2].header("origin"), "custom ");  // the leading blank is the header's own separator
  EXPECT_FALSE(reqs[2].header("x-csrf-token"));
  EXPECT_EQ(reqs[2].body, R"({"a":2,"b":1})");
  // The CSRF token comes from the OMS sign-in, since the engine handed out none. Lower-case "post"
  // still counts as a method that changes data.
  EXPECT_EQ(reqs[3].header("x-csrf-token"), s.oms.csrf());
  EXPECT_TRUE(reqs[3].header("cookie"));  // " none" is not "none"

  struct Case {
    Reply reply;
    const char* body;
  };
  // The declared type decides what unparsable text becomes: under a text type "plain words" is
  // wrapped as raw, while "{broken" declared as JSON gives null. Text that does parse is used as
  // JSON whatever its type, and blanks give null.
  const Case cases[] = {
      {Reply::text(200, "OK\n"), R"({"raw":"OK"})"},  // only /health turns "ok" into a status
      {Reply::text(200, R"({"x":1})"), R"({"x":1})"},
      {Reply::text(200, "plain words"), R"({"raw":"plain words"})"},
      {Reply::text(200, "  "), "null"},
      {Reply::json(500, "{broken"), "null"},
  };
  for (const auto& c : cases) {
    engine.server().script("GET", "/ready", c.reply);
    const auto a = probe(args({{"method", "GET"}, {"path", "/ready"}}));
    EXPECT_EQ(to_compact(a.json()["body"]), c.body);
    EXPECT_EQ(a.json()["authError"], nullptr);
  }
  // An engine Set-Cookie replaces the OMS jar's session value.
  Reply set = Reply::text(200, "ok");
  set.headers.emplace_back("Set-Cookie", "bramwel_session=v1.from-engine; Path=/");
  engine.server().script("GET", "/health", set);
  probe(args({{"method", "GET"}, {"path", "/health"}}));
  EXPECT_EQ(s.h.oms().snapshot().session.cookies.session, "v1.from-engine");
  // A line break would end the header early, so such a value fails the command.
  EXPECT_FALSE(probe(args({{"method", "GET"}, {"path", "/health"}, {"origin", "bad\nvalue"}})).ok);
}

// A redirect to another origin: that origin's cookies are its own and never replace the
// session or the CSRF token, for the OMS's calls and the engine's alike.
TEST(OmsCookies, AnotherOriginOnTheWaySetsNothing) {
  Signed s;
  FakeEngine engine;
  // Answers any path with status 200 and two cookies named like the client's own, so whatever
  // reaches the jar would overwrite real values. Assigning the headers also replaces those that
  // the JSON reply came with.
  fakes::HttpServer stranger([](const fakes::RecordedRequest&) {
    Reply r = Reply::json(200, "{}");
    r.headers = {{"Set-Cookie", "bramwel_session=v1.evil; Path=/"}, {"Set-Cookie", "lorivant_csrf=evil-csrf"}};
    return r;
  });
  Reply away;
  away.status = 302;
  away.headers = {{"Location", stranger.base_url() + "/land"}};
  // The count of -1 keeps the redirect in place, as two of the commands below ask for this path.
  s.oms.server().script("GET", "/api/oms/away", away, -1);
  engine.server().script("GET", "/away", away, -1);
  const CookieJar before = s.h.oms().snapshot().session.cookies;
  // Without a session to begin with, the comparisons in the loop would hold for an empty jar and
  // prove nothing.
  ASSERT_TRUE(before.session);

  const std::pair<const char*, Json> calls[] = {
      {"oms_request", args({{"serverUrl", s.url}, {"method", "GET"}, {"path", "/api/oms/away"}})},
      {"oms_download", args({{"serverUrl", s.url}, {"method", "GET"}, {"path", "/api/oms/away"}})},
      {"engine_probe", args({{"serverUrl", engine.base_url()}, {"method", "GET"}, {"path", "/away"}})},
  };
  for (const auto& [name, call] : calls) {
    const auto a = s.h.call(name, call);
    ASSERT_TRUE(a.ok && a.json()["ok"].get<bool>()) << name << ": " << a.text;
    EXPECT_EQ(s.h.oms().snapshot().session.cookies, before) << name;
  }
  // One landing for each command. This shows that the redirects were really followed, without
  // which an unchanged jar would mean little.
  EXPECT_EQ(stranger.requests().size(), 3u);
  // The jar is checked on the wire as well. It has to be a POST, because a GET carries no CSRF
  // token.
  s.request("POST", "/api/oms/next", Json::object());
  const auto next = s.oms.server().requests_to("/api/oms/next").at(0);
  EXPECT_EQ(fakes::cookie_value(next, "bramwel_session"), before.session);
  EXPECT_EQ(next.header("x-csrf-token"), before.csrf);
}

// Dot segments would take a call outside its base; they are refused before anything is
// sent, written plain or percent-encoded. Dots that are not a whole segment, or sit in
// the query, pass.
TEST(OmsPaths, DotSegmentsAreRefused) {
  Signed s;
  FakeEngine engine;
  // These cover a leading, a middle and a final segment, both letter cases of the encoding, a
  // half-encoded pair, and a segment that ends at the query.
  const char* refused[] = {"/../../admin/x", "/api/./x", "/api/oms/..", "/api/%2e%2E/x", "/api/.%2e?q=1"};
  const char* passed[] = {"/api/oms/...", "/api/oms/..x", "/api/oms/x?next=../../admin"};
  for (const char* name : {"oms_request", "oms_download", "engine_probe"}) {
    const std::string base = std::string(name) == "engine_probe" ? engine.base_url() : s.url;
    const auto call = [&](const char* path) {
      return s.h.call(name, args({{"serverUrl", base}, {"method", "POST"}, {"path", path}}));
    };
    for (const char* path : refused) {
      const auto a = call(path);
      EXPECT_FALSE(a.ok) << name << " " << path;
      EXPECT_EQ(a.text, "API path must not contain . or .. segments") << name << " " << path;
    }
    for (const char* path : passed) EXPECT_TRUE(call(path).ok) << name << " " << path;
  }
  // Only the three passing paths arrive: 2 commands times 3 gives 6 at the OMS, and the probe's 3
  // go to the engine.
  EXPECT_EQ(s.oms.server().requests().size(), 2 * std::size(passed));
  EXPECT_EQ(engine.server().requests().size(), std::size(passed));
}

TEST(OmsConcurrency, TwentyRequestsShareThePoolAndNoLockWaitsOnTheNetwork) {
  Signed s;
  s.oms.server().script(
      "GET", "/api/oms/slow",
      [] {
        Reply r = Reply::json(200, R"({"slow":true})");
        // The delay keeps the calls overlapping, so they really compete for connections.
        r.delay = std::chrono::milliseconds(200);
        return r;
      }(),
      -1);
  std::vector<std::shared_future<testing::Answer>> calls;
  for (int i = 0; i < 20; ++i) {
    calls.push_back(s.h.start("oms_request", args({{"serverUrl", s.url}, {"method", "GET"}, {"path", "/api/oms/slow"}})));
  }
  for (auto& c : calls) {
    // The limit is there to catch a hang. Run one after another, the calls would need about 20
    // times 200 ms, or 4 seconds, and would still pass.
    ASSERT_EQ(c.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(c.get().json()["body"]["slow"], true);
  }
  EXPECT_EQ(s.oms.server().requests_to("/api/oms/slow").size(), 20u);
  // At most one connection for each request plus the one left from signing in. Clearing the
  // request record does not reset this count.
  EXPECT_LE(s.oms.server().connections(), 21);

  auto gate = std::make_shared<fakes::Gate>();
  Reply held = Reply::json(200, "{}");
  held.hold = gate;
  s.oms.server().script("GET", "/api/oms/held", held);
  auto stalled = s.h.start("oms_request", args({{"serverUrl", s.url}, {"method", "GET"}, {"path", "/api/oms/held"}}));
  // Twenty slow requests and the held one make 21. Waiting for it matters: otherwise the getters
  // could run before the request had reached the network.
  ASSERT_TRUE(s.oms.server().wait_for_requests(21, std::chrono::seconds(5)));
  // While that request waits on the network, the main-thread getters answer.
  EXPECT_EQ(s.h.call("oms_saved_server").text, quote_json(s.url));
  EXPECT_EQ(s.h.call("oms_cached_user").json()["username"], "alice");
  // A zero wait only looks. It shows that the getters answered while the request was still open,
  // and the gate must then be opened before get(), which would block.
  EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  gate->open();
  EXPECT_TRUE(stalled.get().ok);
}

}  // namespace
}  // namespace qm
