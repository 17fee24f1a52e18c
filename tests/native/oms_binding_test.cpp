// The OMS binding moving to another server while an answer of the old one is still on
// its way: the late answer changes nothing, and no secret of one server reaches the other.
#include <gtest/gtest.h>

#include "fakes/fake_oms.h"
#include "oms_test_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using fakes::FakeOms;
using fakes::Reply;

Json with_url(const std::string& url, Json more = Json::object()) {
  more["serverUrl"] = url;
  return more;
}

bool wait_until(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Moves the binding from the old server to `next` and signs in there; only a session
// held on the old one makes the move answer kUrlChangedText.
void move_and_sign_in(testing::Harness& h, const std::string& next, bool signed_in) {
  const auto moved = h.call("oms_health", with_url(next));
  if (signed_in) {
    EXPECT_EQ(moved.text, kUrlChangedText);
  } else {
    EXPECT_TRUE(moved.ok) << moved.text;
  }
  const auto in = h.call("oms_login", with_url(next, {{"username", "alice"}, {"password", "secret"}}));
  ASSERT_TRUE(in.ok && in.json()["ok"].get<bool>()) << in.text;
}

TEST(OmsBindingRace, LateAnswersOfTheOldServerChangeNothing) {
  struct Case {
    std::string name;
    std::string method, path;  // the old server's held answer
    Reply reply;
    Json args;
  };
  Reply late_cookies = Reply::json(200, R"({"ok":true})");
  late_cookies.headers = {{"Set-Cookie", "bramwel_session=v1.late-old"}, {"Set-Cookie", "bramwel_csrf=csrf-old"}};
  Reply late_login = Reply::json(201, R"({"data":{"accessToken":"access-old","refreshToken":"refresh-old",
      "session":{"csrf":"csrf-old","sid":"sid-old","sub":"sub-alice","exp":1900000000,"accounts":["OLD-1"],
      "perms":["trade"]},"user":{"userName":"alice"}}})");
  late_login.headers = {{"Set-Cookie", "bramwel_session=v1.late-old"}};
  Reply late_expired = Reply::json(200, R"({"state":"expired"})");
  const std::vector<Case> cases = {
      {"request", "GET", "/api/oms/orders", late_cookies, {{"method", "GET"}, {"path", "/api/oms/orders"}, {"body", nullptr}}},
      {"login", "POST", "/api/v1/auth/login", late_login, {{"username", "alice"}, {"password", "secret"}}},
      {"session", "GET", "/api/auth/session", late_expired, Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOms old_server, new_server;
    testing::Harness h;
    if (c.name != "login") {
      const auto in = h.call("oms_login", with_url(old_server.base_url(), {{"username", "alice"}, {"password", "secret"}}));
      ASSERT_TRUE(in.ok) << in.text;
    }
    Reply held = c.reply;
    held.hold = std::make_shared<fakes::Gate>();
    old_server.server().script(c.method, c.path, held);
    const std::string cmd = c.name == "request" ? "oms_request" : c.name == "login" ? "oms_login" : "oms_session";
    auto pending = h.start(cmd, with_url(old_server.base_url(), c.args));
    ASSERT_TRUE(wait_until([&] {
      for (const auto& r : old_server.server().requests()) {
        if (r.path == c.path) return true;
      }
      return false;
    }));

    move_and_sign_in(h, new_server.base_url(), c.name != "login");
    const auto token = h.call("oms_get_access_token").text;
    held.hold->open();
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);

    EXPECT_EQ(h.call("oms_get_access_token").text, token);
    EXPECT_EQ(h.call("oms_saved_server").text, quote_json(new_server.base_url()));
    EXPECT_NE(h.call("oms_cached_user").text, "null");
    new_server.server().clear_requests();
    const auto echo = h.call(
        "oms_request", with_url(new_server.base_url(), {{"method", "POST"}, {"path", "/api/echo"}, {"body", Json::object()}}));
    EXPECT_EQ(echo.json()["status"], 200) << echo.text;
    const auto sent = new_server.server().requests().at(0);
    EXPECT_EQ(sent.header("x-csrf-token"), new_server.csrf());
    EXPECT_EQ(sent.header("Cookie").value_or("").find("late-old"), std::string::npos) << *sent.header("Cookie");
  }
}

// A mistyped server URL corrected before anyone has signed in binds on the first press;
// a held session is still ended with kUrlChangedText and needs the second.
TEST(OmsBinding, ANewUrlAsksForASecondPressOnlyWhileSignedIn) {
  const std::string mistyped = "http://127.0.0.1:1";
  struct Case {
    std::string name;
    std::optional<std::string> saved_file;
    bool sign_in_first;  // on another fake server; else a health check of the mistyped URL
    bool second_press;
  };
  const std::vector<Case> cases = {
      {"fresh start", std::nullopt, false, false},
      // The saved file restores the user but never the session cookie.
      {"saved user without cookie", R"({"server_url":")" + mistyped + R"(","cookies":{"csrf":"old-csrf"},
           "user":{"id":"1","username":"u","displayName":"d","role":"client"}})",
       false, false},
      {"signed in elsewhere", std::nullopt, true, true},
  };
  const Json alice = {{"username", "alice"}, {"password", "secret"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOms other, good;
    testing::Harness h(c.saved_file);
    if (c.sign_in_first) {
      ASSERT_TRUE(h.call("oms_login", with_url(other.base_url(), alice)).json()["ok"].get<bool>());
      other.server().clear_requests();
    }
    if (!c.sign_in_first) {
      const auto typo = h.call("oms_health", with_url(mistyped));
      EXPECT_TRUE(typo.text.starts_with("Cannot reach OMS server: ")) << typo.text;
    }

    const auto first = h.call("oms_login", with_url(good.base_url(), alice));
    if (c.second_press) {
      EXPECT_EQ(first.text, kUrlChangedText);
      EXPECT_TRUE(good.server().requests().empty());
      const auto second = h.call("oms_login", with_url(good.base_url(), alice));
      ASSERT_TRUE(second.ok && second.json()["ok"].get<bool>()) << second.text;
    } else {
      ASSERT_TRUE(first.ok && first.json()["ok"].get<bool>()) << first.text;
    }
    EXPECT_EQ(good.server().requests_to("/api/v1/auth/login").size(), 1u);
    EXPECT_EQ(h.call("oms_saved_server").text, quote_json(good.base_url()));
    EXPECT_TRUE(other.server().requests().empty());
    // The new session works against the new server.
    const auto echo =
        h.call("oms_request", with_url(good.base_url(), {{"method", "POST"}, {"path", "/api/echo"}, {"body", Json::object()}}));
    EXPECT_EQ(echo.json()["status"], 200) << echo.text;
    EXPECT_EQ(good.server().requests().back().header("x-csrf-token"), good.csrf());
  }
}

}  // namespace
}  // namespace qm
