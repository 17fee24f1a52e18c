// The pure rules of the OMS session: URLs, cookies, answers, authentication codes,
// file names and the saved-session file.
#include <gtest/gtest.h>

#include "oms/oms_records.h"
#include "oms/saved_auth.h"

namespace qm {
namespace {

// The parse result is dereferenced unchecked, so a text passed here must be valid JSON; malformed
// bodies need a call to parse_json of their own.
Json J(const char* text) { return *parse_json(text); }

TEST(ServerUrl, ValidatesAndNormalises) {
  EXPECT_EQ(validate_server_url("  https://oms.example:8443///  ").value(), "https://oms.example:8443");
  EXPECT_EQ(validate_server_url("http://x").value(), "http://x");
  // The bytes are U+00A0 in front and U+3000 behind. The slash before U+3000 becomes a trailing
  // slash only once that character is trimmed, so the order of the two steps matters.
  EXPECT_EQ(validate_server_url("\xC2\xA0http://h/\xE3\x80\x80").value(), "http://h");  // Unicode white space
  EXPECT_EQ(validate_server_url("HTTPS://h").error(), "Server URL must start with http:// or https://");
  EXPECT_EQ(validate_server_url("ftp://h").error(), "Server URL must start with http:// or https://");
  EXPECT_EQ(validate_server_url("").error(), "Server URL is required.");
  // Trimming leaves "///" and the slash rule leaves nothing, so this counts as no address and not
  // as one with a bad scheme.
  EXPECT_EQ(validate_server_url(" /// ").error(), "Server URL is required.");
  // Comparison ignores case as well as outer spaces and trailing slashes, which makes it looser
  // than validation: an upper-case HTTP passes here but is refused above.
  EXPECT_EQ(comparable_server_url(" HTTP://Host:1/ "), comparable_server_url("http://host:1"));
}

TEST(ServerUrl, RequestUrlKeepsPathAndQueryButEncodesWhatCannotTravelRaw) {
  EXPECT_EQ(request_url("http://h", "/a/b?x=1&y=[2]"), "http://h/a/b?x=1&y=[2]");
  // A raw CR or LF would end the request line early, so they travel as %0D%0A; the space and the
  // double quotes are encoded too, while ? and = keep their meaning.
  EXPECT_EQ(request_url("http://h", "/a b?q=\"x\"\r\n"), "http://h/a%20b?q=%22x%22%0D%0A");
  // Encoding works per byte: é is two bytes in UTF-8 and gives %C3%A9. The fragment is dropped, as
  // it is not part of what a client sends to a server.
  EXPECT_EQ(request_url("http://h", "/r\xC3\xA9#frag"), "http://h/r%C3%A9");
}

// Both name prefixes feed the same two slots, so a lorivant_ cookie can replace or clear what a
// bramwel_ cookie set. An empty value clears its slot, while a header that cannot be used leaves
// the slot as it was.
TEST(CookieJarRules, SetCookieValuesUpdateTheJarInOrder) {
  struct Case {
    std::vector<std::string> headers;
    // Braced values give the session first and the CSRF token second; {} is a jar with neither.
    CookieJar before, after;
  };
  // Spaces around the name are trimmed, but of the value only the trailing ones: "  bramwel_csrf =
  // tok  ; Secure" stores " tok". Double quotes are part of the value and stay in it.
  const Case cases[] = {
      {{"bramwel_session=v1.abc; Path=/; HttpOnly"}, {}, {"v1.abc", std::nullopt}},
      {{"lorivant_session=DELETED; Max-Age=0"}, {"s", "t"}, {std::nullopt, "t"}},
      {{"bramwel_session="}, {"s", std::nullopt}, {}},
      {{"Bramwel_session=x"}, {"s", std::nullopt}, {"s", std::nullopt}},  // name is case-sensitive
      {{"bramwel_session= spaced"}, {}, {" spaced", std::nullopt}},       // value kept as sent
      {{"  bramwel_csrf = tok  ; Secure"}, {}, {std::nullopt, " tok"}},
      {{"lorivant_csrf=a", "bramwel_csrf=b"}, {}, {std::nullopt, "b"}},             // the later one wins
      {{"bramwel_session=caf\xC3\xA9"}, {"s", std::nullopt}, {"s", std::nullopt}},  // not visible ASCII
      {{"bramwel_session"}, {"s", std::nullopt}, {"s", std::nullopt}},              // no "="
      {{"other=1", "bramwel_session=\"q v\""}, {}, {"\"q v\"", std::nullopt}},
  };
  for (const auto& c : cases) {
    // The jar is changed in place, so each row works on a copy and the table can stay const.
    CookieJar jar = c.before;
    absorb_set_cookies(jar, c.headers);
    EXPECT_EQ(jar, c.after) << c.headers.front();
  }
}

TEST(CookieJarRules, CookieAndCsrfHeaders) {
  // Each value is sent under both names, session pair first, whichever name the server used to set
  // it.
  EXPECT_EQ(cookie_header({"S", "T"}).value(), "bramwel_session=S; lorivant_session=S; bramwel_csrf=T; lorivant_csrf=T");
  EXPECT_EQ(cookie_header({std::nullopt, "T"}).value(), "bramwel_csrf=T; lorivant_csrf=T");
  // An empty jar gives no value at all, so a caller can leave the header out instead of sending an
  // empty one.
  EXPECT_FALSE(cookie_header({}));
  // A line feed in the token suppresses both headers; bytes from 0x80 up are allowed.
  EXPECT_FALSE(cookie_header({"S", "a\nb"}));
  EXPECT_FALSE(csrf_header({"S", "a\nb"}));
  EXPECT_EQ(cookie_header({"caf\xC3\xA9", std::nullopt}).value(), "bramwel_session=caf\xC3\xA9; lorivant_session=caf\xC3\xA9");
  // The CSRF header carries the bare token and does not depend on a session being present.
  EXPECT_EQ(csrf_header({std::nullopt, "T"}).value(), "T");
}

// A usable code in the body is returned in lower case whatever the status, so even a 200 can
// report an ended session. Without one, a 401 falls back to "unauthorized", while a 403 with an
// ordinary FORBIDDEN code leaves the session alone.
TEST(AuthErrorCode, ClassifiesTheWaysASessionEnds) {
  struct Case {
    int status;
    const char* body;
    // No value means that the answer does not end the session.
    std::optional<std::string> code;
  };
  // A top-level code beats the wording of error.message, and a code that is not a string is passed
  // over: {"code":7} lets error.code decide. An error that is itself a string serves as the code,
  // space included. The phrase is looked for in error.message but not in a top-level message,
  // hence plain "unauthorized" for that 401 row.
  const Case cases[] = {
      {401, "null", "unauthorized"},
      {403, R"({"error":{"code":"AUTHENTICATION_REQUIRED"}})", "authentication_required"},
      {400, R"({"error":{"message":"Your session expired, please sign in"}})", "session_expired"},
      {401, R"({"code":"TOKEN_INVALID","error":{"message":"Authentication required"}})", "token_invalid"},
      {200, R"({"error":"Session Expired"})", "session expired"},
      {401, R"({"message":"Session expired"})", "unauthorized"},
      {403, R"({"error":{"code":"FORBIDDEN","message":"Forbidden"}})", std::nullopt},
      {200, R"({"code":"EXPIRED"})", "expired"},
      {200, R"({"code":7,"error":{"code":"session_expired"}})", "session_expired"},
      {200, R"([1,2])", std::nullopt},
      {500, R"({"code":""})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(auth_error_code(c.status, J(c.body)), c.code) << c.status << " " << c.body;
}

// The parameter name matches in any case, and single or double quotes around the value are
// removed. An unquoted value ends at the semicolon. The extended filename* form is not read, and
// an empty name counts as none.
TEST(ContentDisposition, FileNames) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"attachment; filename=\"report 2024.csv\"", "report 2024.csv"},
      {"attachment; filename=report.csv; size=10", "report.csv"},
      {"attachment; FILENAME='a.pdf'", "a.pdf"},
      {"attachment; filename*=UTF-8''x.csv", std::nullopt},
      {"attachment; filename=;", std::nullopt},
      {"attachment; filename=\"Q1.xlsx\"; creation-date=\"Wed, 12 Feb 1997\"", "Q1.xlsx"},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(content_disposition_filename(value), name) << value;
}

// The checks run from the outside in, and the first one to fail names the field.
TEST(SignInAnswer, ParsesTheEnvelopeInOrderOfChecks) {
  // Each body supplies just enough to pass the check of the row before it. An empty string counts
  // as missing, as the accessToken and csrf rows show.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({})", "NestJS response missing 'data' envelope"},
      {R"({"data":{"accessToken":""}})", "NestJS response missing 'data.accessToken'"},
      {R"({"data":{"accessToken":"a"}})", "NestJS response missing 'data.refreshToken'"},
      {R"({"data":{"accessToken":"a","refreshToken":"r"}})", "NestJS response missing 'data.session'"},
      {R"({"data":{"accessToken":"a","refreshToken":"r","session":{"csrf":""}}})", "NestJS response missing 'data.session.csrf'"},
  };
  for (const auto& [body, text] : refusals) EXPECT_EQ(parse_nest_auth_response(J(body)).error(), text) << body;

  // One answer mixes good and unusable parts: once the required fields are there, odd optional
  // ones are dropped or adjusted and do not fail the sign-in.
  const auto ok = parse_nest_auth_response(J(R"({"data":{"accessToken":"a","refreshToken":"r",
      "session":{"csrf":"c","sid":"S","sub":"U","exp":-5,"perms":["p",1]},
      "accounts":[{"accountNo":"A-1"},{"accountNo":7},{"name":"x"}],"user":{"userName":"n","userCode":""}}})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->session.accounts, std::vector<std::string>{"A-1"});
  EXPECT_EQ(ok->session.permissions, std::vector<std::string>{"p"});
  // The expiry is unsigned, so -5 is held at 0 instead of wrapping round to a huge time.
  EXPECT_EQ(ok->session.expiry, 0u);
  EXPECT_FALSE(ok->session.user_code);
  // The exact text fixes the member order and shows that the CSRF value and both tokens stay out
  // of this JSON. The empty userCode is left out, not written as null.
  EXPECT_EQ(to_compact(to_json(ok->session)),
            R"({"sessionId":"S","subject":"U","accounts":["A-1"],"permissions":["p"],"engineExpiry":0,"username":"n"})");
  const ClientUser u = client_user_from_engine_session(ok->session);
  // The answer has no display name and no role: the user name stands in for the first and "client"
  // for the second, while the id comes from sub.
  EXPECT_EQ(u.display_name, "n");
  EXPECT_EQ(u.role, "client");
  EXPECT_EQ(u.id, "U");
}

TEST(SignInAnswer, LoginErrorTextAndCode) {
  auto e = login_error_from_json(J(R"({"error":{"code":"BAD","message":"Wrong password"}})"));
  EXPECT_EQ(e.text, "Wrong password");
  EXPECT_EQ(e.code, "BAD");
  // A message that is present but empty is kept, so the default text does not replace it;
  // meta.errorCode wins over the top-level code.
  e = login_error_from_json(J(R"({"meta":{"errorCode":"M","message":""},"code":"C"})"));
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(e.code, "M");
  // nullptr becomes a JSON null, as for an answer without a usable body: the default text is given
  // and the code stays unset.
  e = login_error_from_json(nullptr);
  EXPECT_EQ(e.text, "Login failed");
  EXPECT_FALSE(e.code);
}

// Roles match in any case. A client and a user without a role land on the same dashboard.
TEST(Landing, PathForRole) {
  EXPECT_EQ(landing_path_for_role(std::string("Admin")), "/admin");
  EXPECT_EQ(landing_path_for_role(std::string("MANAGEMENT_READONLY")), "/oms/reports");
  EXPECT_EQ(landing_path_for_role(std::string("dealer")), "/oms/trading");
  EXPECT_EQ(landing_path_for_role(std::string("client")), "/oms/dashboard");
  EXPECT_EQ(landing_path_for_role(std::nullopt), "/oms/dashboard");
}

// Strict about types, duplicates and required members, but lenient about unknown members and
// member order. Lists may be left out, yet an explicit null for one is refused.
TEST(SavedSession, ReadingIsStrict) {
  const char* rejected[] = {
      "",
      "not json",
      R"({"cookies":{}})",                                                                             // no server_url
      R"({"server_url":"http://h","cookies":{},"user":{"id":"1","username":"u","displayName":"d"}})",  // no role
      R"({"server_url":"http://h","server_url":"http://g","cookies":{}})",                             // duplicate
      R"({"server_url":"http://h","cookies":{"csrf":5}})",                                             // wrong type
      R"(["http://h",{}])",                                                                            // array form too short
      R"({"server_url":"http://h","cookies":[null]})",
      R"({"server_url":"http://h","cookies":{},"user":{"id":"1","username":"u","displayName":"d","role":"r","permissions":null}})",
  };
  for (const char* text : rejected) EXPECT_FALSE(parse_saved_auth(text)) << text;

  auto a = parse_saved_auth(R"({"cookies":{"session":"v1.x","csrf":"t"},"extra":1,"server_url":"http://h",
      "user":{"id":"1","username":"u","displayName":"d","role":"client"}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->cookies.csrf, "t");
  EXPECT_TRUE(a->user->account_codes.empty());
  EXPECT_FALSE(a->redirect_to);

  // The array form goes by position: server, cookies as session then CSRF token, then the user.
  // Trailing parts may be left off, here the permissions and redirect_to.
  auto b = parse_saved_auth(R"(["http://h",[null,"t"],["1","u","d","client",["A"]]])");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->user->account_codes, std::vector<std::string>{"A"});
}

// The session cookie is written as null even when the jar holds one, so that secret does not reach
// the disk; the CSRF token does.
TEST(SavedSession, WrittenFormIsExact) {
  SavedAuth s;
  s.server_url = "http://h:1";
  s.cookies = {"v1.secret", "tok"};
  s.user = ClientUser{"sub", "u", "U", "client", {"A"}, {}};
  s.redirect_to = "/oms/dashboard";
  const std::string text = saved_auth_text(s);
  // Two-space indent, fixed member order, an empty list on one line and no line feed at the end.
  EXPECT_EQ(
      text,
      "{\n  \"server_url\": \"http://h:1\",\n  \"cookies\": {\n    \"session\": null,\n    \"csrf\": \"tok\"\n  },\n"
      "  \"user\": {\n    \"id\": \"sub\",\n    \"username\": \"u\",\n    \"displayName\": \"U\",\n    \"role\": \"client\",\n"
      "    \"accountCodes\": [\n      \"A\"\n    ],\n    \"permissions\": []\n  },\n  \"redirect_to\": \"/oms/dashboard\"\n}");
  auto back = parse_saved_auth(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user, s.user);
  // The round trip keeps the user but loses the session, as the file held only null for it.
  EXPECT_FALSE(back->cookies.session);
}

TEST(TextHelpers, LossyDecodingAndCharacterCuts) {
  // The literals are split because b is a hex digit and would be read as part of the escape before
  // it. A cut-off sequence such as E2 82 becomes one U+FFFD, not one per byte.
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b\xE2\x82"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(decode_utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  // The limit counts characters: two of the three é are four bytes, and no character is split.
  EXPECT_EQ(first_chars("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  // Seven bytes make two full groups and one byte over, hence twelve characters ending in two "=".
  EXPECT_EQ(base64_encode("hello!?"), "aGVsbG8hPw==");
  EXPECT_EQ(base64_encode(""), "");
}

}  // namespace
}  // namespace qm
