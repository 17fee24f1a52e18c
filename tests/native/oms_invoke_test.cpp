// Sign-in, session check, requests and sign-out through quillmoor-invoke against the
// fake OMS: the exact headers on the wire and the bytes of oms_auth.json after each step.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fakes/fake_oms.h"
#include "oms_test_support.h"

namespace qm {
namespace {

using fakes::FakeOms;
using testing::Invoker;
using testing::TempDir;

// The expected file, byte for byte, without a final newline. The session cookie is written as null
// although the client holds one, so it does not outlive the process; the CSRF token does. The
// perms text must bring its own indentation and separators, because it is pasted in unchanged.
std::string saved_file(const std::string& url, const std::string& display, const std::string& perms) {
  return "{\n  \"server_url\": \"" + url +
         "\",\n  \"cookies\": {\n    \"session\": null,\n    \"csrf\": \"csrf-token-1\"\n  },\n"
         "  \"user\": {\n    \"id\": \"sub-alice\",\n    \"username\": \"alice\",\n    \"displayName\": \"" +
         display +
         "\",\n    \"role\": \"client\",\n    \"accountCodes\": [\n      \"ACC-1\",\n      \"ACC-2\"\n    ],\n"
         "    \"permissions\": [\n" +
         perms + "\n    ]\n  },\n  \"redirect_to\": \"/oms/dashboard\"\n}";
}

using Names = std::vector<std::string>;

TEST(OmsEndToEnd, SignInSessionRequestSignOut) {
  FakeOms oms;
  TempDir dir;
  const auto file = dir.path() / "com.quillmoor.client" / "oms_auth.json";
  const std::string url = oms.base_url();
  // Each value goes out under two cookie names, and the order is part of the expectation because
  // the header is compared as one string.
  const std::string cookie =
      "bramwel_session=v1.session-1; lorivant_session=v1.session-1; bramwel_csrf=csrf-token-1; lorivant_csrf=csrf-token-1";
  Invoker app(dir.path());

  // Sign-in: no Cookie, no CSRF, no X-Requested-With; the body's keys in byte order.
  auto login =
      app.call("oms_login", Json{{"serverUrl", url + "/"}, {"username", " alice "}, {"password", "secret"}, {"pin", nullptr}});
  ASSERT_TRUE(login.ok) << login.text;
  // The whole text is compared, which pins the key order and the explicit nulls as well as the
  // values.
  EXPECT_EQ(login.text,
            R"({"ok":true,"user":{"id":"sub-alice","username":"alice","displayName":"AL-7","role":"client",)"
            R"("accountCodes":["ACC-1","ACC-2"],"permissions":["trade","view"]},"redirectTo":"/oms/dashboard",)"
            R"("error":null,"errorCode":null,"csrf":"csrf-token-1","accounts":["ACC-1","ACC-2"],)"
            R"("permissions":["trade","view"],"sessionId":"sid-refresh-1","subject":"sub-alice","engineExpiry":1900000000})");
  auto reqs = oms.server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header_names(), (Names{"host", "content-type", "content-length"}));
  // The username arrives without its blanks, and the null pin is left out instead of being sent as
  // null.
  EXPECT_EQ(reqs[0].body, R"({"password":"secret","username":"alice"})");
  EXPECT_EQ(testing::read_text(file), saved_file(url, "AL-7", "      \"trade\",\n      \"view\""));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask strips the file-type bits. Only the owner may read the file or enter its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The token comes from the running process: the file compared above has no field for it.
  EXPECT_EQ(app.call("oms_get_access_token").text, "\"access-refresh-1\"");

  // Session check: marker, the four cookie pairs in order and the CSRF header.
  auto session = app.call("oms_session", Json{{"serverUrl", url}});
  ASSERT_TRUE(session.ok) << session.text;
  EXPECT_EQ(Json::parse(session.text)["state"], "authenticated");
  reqs = oms.server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The session check sends the CSRF header although it is a read, whereas a GET through
  // oms_request, further down, does not.
  EXPECT_EQ(reqs[1].header_names(), (Names{"host", "x-requested-with", "cookie", "x-csrf-token"}));
  EXPECT_EQ(reqs[1].header("x-requested-with"), "lorivant-oms");
  EXPECT_EQ(reqs[1].header("cookie"), cookie);
  // The check rewrites the file with the user as the server now describes it: the display name
  // goes from "AL-7" to "alice", and only one of the two permissions remains.
  EXPECT_EQ(testing::read_text(file), saved_file(url, "alice", "      \"trade\""));
  // Kept for comparison after the requests below, which must leave the file untouched.
  const auto after_session = testing::read_text(file);

  // Requests: x-csrf-token only on mutating methods.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"}) {
    auto r = app.call("oms_request", Json{{"serverUrl", url}, {"method", method}, {"path", "/api/oms/accounts?x=1"}});
    ASSERT_TRUE(r.ok) << r.text;
    const auto last = oms.server().requests().back();
    EXPECT_EQ(last.method, method);
    EXPECT_EQ(last.target, "/api/oms/accounts?x=1");
    EXPECT_EQ(last.header("cookie"), cookie);
    // HEAD is grouped with GET: neither changes data, so neither carries the token.
    const bool mutating = std::string(method) != "GET" && std::string(method) != "HEAD";
    EXPECT_EQ(last.header("x-csrf-token").has_value(), mutating) << method;
    EXPECT_EQ(last.header_names().at(1), "x-requested-with");
  }
  auto post = app.call(
      "oms_request",
      Json{{"serverUrl", url}, {"method", "post"}, {"path", "/api/oms/orders"}, {"body", Json{{"qty", 10}, {"side", "BUY"}}}});
  EXPECT_EQ(post.text, R"({"ok":true,"status":200,"body":{"body":{"qty":10,"side":"BUY"},"method":"POST",)"
                       R"("path":"/api/oms/orders","query":""},"authError":null})");
  // The list is compared in order, so the body's headers have to come after the cookie and the
  // token.
  EXPECT_EQ(oms.server().requests().back().header_names(),
            (Names{"host", "x-requested-with", "cookie", "x-csrf-token", "content-type", "content-length"}));
  EXPECT_EQ(testing::read_text(file), after_session);

  // Sign-out: cookie and CSRF, no marker; the refresh token as the body; the file goes.
  auto logout = app.call("oms_logout", Json{{"serverUrl", url}});
  EXPECT_EQ(logout.text, "null");
  const auto out = oms.server().requests().back();
  EXPECT_EQ(out.path, "/api/v1/auth/logout");
  EXPECT_EQ(out.header_names(), (Names{"host", "cookie", "x-csrf-token", "content-type", "content-length"}));
  // The refresh token is absent from the saved file, so it has to come from memory, and it must be
  // read before the session is cleared.
  EXPECT_EQ(out.body, R"({"refreshToken":"refresh-1"})");
  // With the file gone there is no text to return, so the result is empty.
  EXPECT_FALSE(testing::read_text(file));
  EXPECT_EQ(app.call("oms_saved_server").text, "null");
  EXPECT_EQ(app.call("oms_cached_user").text, "null");
}

TEST(OmsEndToEnd, RestartKeepsUrlUserAndTokenButNoSessionCookie) {
  FakeOms oms;
  TempDir dir;
  {
    // The inner scope ends the first program before the second one starts on the same folder,
    // which makes this a real restart.
    Invoker app(dir.path());
    ASSERT_TRUE(app.call("oms_login", Json{{"serverUrl", oms.base_url()}, {"username", "alice"}, {"password", "secret"}}).ok);
  }
  const auto file = dir.path() / "com.quillmoor.client" / "oms_auth.json";
  const auto before = testing::read_text(file);
  // Removes the sign-in from the record, so the empty list further down speaks for the restarted
  // program alone.
  oms.server().clear_requests();
  Invoker app(dir.path());
  EXPECT_EQ(app.call("oms_saved_server").text, quote_json(oms.base_url()));
  EXPECT_EQ(Json::parse(app.call("oms_cached_user").text)["displayName"], "AL-7");
  EXPECT_EQ(app.call("nest_session_bootstrap").text, "null");
  EXPECT_EQ(app.call("oms_session", Json{{"serverUrl", oms.base_url()}}).text,
            R"({"state":"anonymous","user":null,"redirectTo":null,"error":null})");
  EXPECT_TRUE(oms.server().requests().empty());
  // An "anonymous" answer reached without asking the server is no reason to clear: the address and
  // user stay on disk for the next sign-in.
  EXPECT_EQ(testing::read_text(file), before);

  // A malformed file is an empty session and is left as it is.
  testing::write_text(file, "{\"server_url\": 5");
  // A new program is needed to see the broken text. The one above has already loaded the earlier
  // file.
  Invoker again(dir.path());
  EXPECT_EQ(again.call("oms_saved_server").text, "null");
  EXPECT_EQ(testing::read_text(file), "{\"server_url\": 5");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A call whose answer is held must not hold up the lines after it, whatever they are.
TEST(OmsEndToEnd, AHeldCallLeavesLaterLinesAnswered) {
  // Three kinds of follower: one that only reads local state, one that needs the network itself,
  // and one outside the OMS commands.
  const std::vector<std::pair<std::string, Json>> later = {
      {"oms_saved_server", Json::object()},
      {"oms_request", Json{{"method", "GET"}, {"path", "/api/echo"}}},
      {"workspace_load", Json::object()},
  };
  for (const auto& [cmd, args] : later) {
    SCOPED_TRACE(cmd);
    FakeOms oms;
    TempDir dir;
    auto gate = std::make_shared<fakes::Gate>();
    fakes::Reply held = fakes::Reply::json(200, R"({"held":true})");
    held.hold = gate;
    oms.server().script("GET", "/api/held", held);
    // The child is driven directly because two lines must be open at once. The variables point its
    // data at the temporary folder and keep loopback calls away from a proxy.
    testing::Child app({QM_INVOKE_PATH}, {{"APPDATA", dir.path().string()}, {"NO_PROXY", "*"}});
    // Sends one line and returns without reading an answer. The server address is added to each
    // command, even to those given no arguments.
    const auto line = [&](int id, const std::string& name, Json a) {
      a["serverUrl"] = oms.base_url();
      app.send_line(to_compact(Json{{"id", id}, {"cmd", name}, {"args", a}}));
    };
    line(1, "oms_request", {{"method", "GET"}, {"path", "/api/held"}});
    // Polls for up to 500 times 10 ms, or 5 seconds, until the first call has reached the server.
    // Sent earlier, the second line could be answered first by mere timing.
    for (int i = 0; i < 500 && oms.server().requests_to("/api/held").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(oms.server().requests_to("/api/held").empty());
    line(2, cmd, args);
    const auto second = app.read_line();
    ASSERT_TRUE(second);
    // The answer with id 2 comes before the one with id 1, so a caller has to match answers by id
    // and not by order.
    EXPECT_TRUE(second->starts_with("{\"id\": 2, \"ok\": true")) << *second;
    // Opened only after the second answer has been read; until then the first one cannot arrive.
    gate->open();
    const auto first = app.read_line();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("{\"id\": 1, \"ok\": true")) << *first;
    EXPECT_NE(first->find(R"("body":{"held":true})"), std::string::npos) << *first;
    app.close_input();
    // Once its input is closed the program ends, and no further line may follow the two answers.
    EXPECT_FALSE(app.read_line());
  }
}

}  // namespace
}  // namespace qm
