/*
 * Answers HTTP requests as an order management backend and as an engine, keeping accounts,
 * sessions and refresh tokens in memory. A login creates a session cookie and a refresh token;
 * later requests are matched to a user through the cookie, and the token can be exchanged for a
 * new one. FakeOms::handle tries its routes in order, so the session and CSRF checks apply only to
 * paths the earlier routes did not take. The maps and the counter are guarded by mutex_, which is
 * not recursive, so helpers that lock must be called without it held. FakeEngine keeps no users
 * and judges a request by its headers alone.
 */
#include "fake_oms.h"

#include <nlohmann/json.hpp>

namespace qm::fakes {
namespace {

using nlohmann::json;

Reply json_reply(int status, const json& body) { return Reply::json(status, body.dump()); }

// Malformed or empty text becomes a JSON null, so callers test is_object() or echo the null
// instead of handling exceptions.
json parse_or_null(const std::string& text) {
  try {
    return json::parse(text);
  } catch (...) {
    return nullptr;
  }
}

bool mutating(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

}  // namespace

// Walks the header pair by pair and returns the first exact name match. For "a=1; b=2" and name
// "b", the first pass skips "a=1", the second strips the leading space and returns "2".
std::optional<std::string> cookie_value(const RecordedRequest& req, const std::string& name) {
  const auto header = req.header("cookie");
  if (!header) return std::nullopt;
  std::string_view rest(*header);
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string_view pair = rest.substr(0, semi);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const auto eq = pair.find('=');
    // Only the first '=' separates name from value, so a value may itself contain '='. The result
    // is copied because the view points into the local header.
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

FakeOms::FakeOms(std::optional<TlsFiles> tls, std::uint16_t port) {
  // Filled in before the server exists, so no request can be running yet and no lock is needed.
  users_["alice"] = FakeUser{"secret", "client", "AL-7", {"ACC-1", "ACC-2"}};
  server_ = std::make_unique<HttpServer>([this](const RecordedRequest& r) { return handle(r); }, std::move(tls), port);
}

void FakeOms::add_user(const std::string& name, FakeUser user) {
  std::lock_guard lock(mutex_);
  users_[name] = std::move(user);
}

void FakeOms::expire_sessions() {
  // Refresh tokens are left alone, so a client can still call the refresh route after its sessions
  // have expired.
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

std::string FakeOms::csrf() const {
  std::lock_guard lock(mutex_);
  return csrf_;
}

std::optional<std::string> FakeOms::session_of(const RecordedRequest& req) const {
  // The second cookie name is consulted only when the first is absent; a first cookie with an
  // unknown value is not rescued by the second.
  auto value = cookie_value(req, "bramwel_session");
  if (!value) value = cookie_value(req, "lorivant_session");
  if (!value) return std::nullopt;
  // Locks here, so a caller already holding mutex_ would deadlock.
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(*value);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

// Reads users_ and csrf_ without locking, so the caller must hold mutex_ and pass a known user
// name, since at() throws otherwise. The ids derive from the token: "refresh-1" gives
// "access-refresh-1" and "sid-refresh-1".
std::string FakeOms::envelope(const std::string& username, const std::string& refresh) const {
  const FakeUser& u = users_.at(username);
  json user = {{"userName", username}};
  if (!u.user_code.empty()) user["userCode"] = u.user_code;
  json data = {{"accessToken", "access-" + refresh},
               {"refreshToken", refresh},
               {"session",
                {{"csrf", csrf_},
                 {"sid", "sid-" + refresh},
                 {"sub", "sub-" + username},
                 {"exp", 1900000000},
                 {"accounts", u.accounts},
                 {"perms", json::array({"trade", "view"})}}},
               {"user", user}};
  return json{{"data", data}}.dump();
}

Reply FakeOms::handle(const RecordedRequest& req) {
  // Runs before any route and without the lock, so the control function may call add_user() or
  // expire_sessions().
  if (control && req.path.rfind("/__control/", 0) == 0) return control(req);
  if (req.path == "/api/v1/health" || req.path == "/api/health") {
    return json_reply(
        200,
        {{"status", "ok"}, {"environment", "test"}, {"backend", {{"databaseConnected", true}, {"liveMutationEnabled", false}}}});
  }
  if (req.path == "/api/auth/session" && req.method == "GET") {
    const auto user = session_of(req);
    if (!user) {
      // A bramwel_session cookie that matches no session means expired (401); without that cookie
      // the caller is merely anonymous (200).
      const bool sent = cookie_value(req, "bramwel_session").has_value();
      return json_reply(sent ? 401 : 200, {{"state", sent ? "expired" : "anonymous"}});
    }
    // session_of() has released the lock by now, so it is taken again for users_. Users are added
    // or replaced but never removed, so at() still finds the name.
    std::lock_guard lock(mutex_);
    const FakeUser& u = users_.at(*user);
    return json_reply(200, {{"state", "authenticated"},
                            {"session",
                             {{"user",
                               {{"id", "sub-" + *user},
                                {"username", *user},
                                {"displayName", *user},
                                {"role", u.role},
                                {"accountCodes", u.accounts},
                                {"permissions", json::array({"trade"})}}}}}});
  }
  if (req.path == "/api/v1/auth/login" && req.method == "POST") {
    const json body = parse_or_null(req.body);
    // value() throws on anything but an object, hence the is_object() test first. A missing or
    // non-string field becomes an empty string and goes through the ordinary credential check.
    const std::string name =
        body.is_object() && body.value("username", json()).is_string() ? body["username"].get<std::string>() : "";
    const std::string pass =
        body.is_object() && body.value("password", json()).is_string() ? body["password"].get<std::string>() : "";
    std::lock_guard lock(mutex_);
    const auto it = users_.find(name);
    if (it == users_.end() || it->second.password != pass) {
      return json_reply(401, {{"error", {{"code", "INVALID_CREDENTIALS"}, {"message", "Invalid username or password"}}}});
    }
    // Login and refresh share this counter, so numbers never repeat: a first login issues
    // "v1.session-1" and "refresh-1", and a refresh after it issues "refresh-2".
    const std::string n = std::to_string(++counter_);
    const std::string cookie = "v1.session-" + n;
    sessions_[cookie] = name;
    refresh_["refresh-" + n] = name;
    Reply r = Reply::json(201, envelope(name, "refresh-" + n));
    // The cookie name is a public setting, so a test can have the session issued under another
    // name.
    r.headers.emplace_back("Set-Cookie", session_cookie_name + "=" + cookie + "; Path=/; HttpOnly; SameSite=Lax");
    r.headers.emplace_back("Set-Cookie", "bramwel_csrf=" + csrf_ + "; Path=/");
    return r;
  }
  if (req.path == "/api/v1/auth/refresh" && req.method == "POST") {
    const json body = parse_or_null(req.body);
    const std::string token =
        body.is_object() && body.value("refreshToken", json()).is_string() ? body["refreshToken"].get<std::string>() : "";
    std::lock_guard lock(mutex_);
    const auto it = refresh_.find(token);
    if (it == refresh_.end()) return json_reply(401, {{"message", "Refresh token is not valid"}});
    const std::string name = it->second;
    // Each refresh token works once: it is erased before its successor is stored, so replaying it
    // gets a 401. The name is copied first because erasing invalidates the iterator. No new
    // session cookie is issued here.
    refresh_.erase(it);
    const std::string n = std::to_string(++counter_);
    refresh_["refresh-" + n] = name;
    return Reply::json(200, envelope(name, "refresh-" + n));
  }
  if (req.path == "/api/v1/auth/logout" && req.method == "POST") {
    auto value = cookie_value(req, "bramwel_session");
    std::lock_guard lock(mutex_);
    // An absent or unknown cookie is not an error; the answer is 201 either way, and Max-Age=0
    // tells the client to drop its cookie.
    if (value) sessions_.erase(*value);
    Reply r = json_reply(201, {{"ok", true}});
    r.headers.emplace_back("Set-Cookie", "bramwel_session=; Path=/; Max-Age=0");
    return r;
  }
  // The business API: a valid session, and the CSRF token on mutating methods.
  if (!session_of(req)) return json_reply(401, {{"error", {{"code", "UNAUTHORIZED"}, {"message", "Unauthorized"}}}});
  // A missing header compares unequal to the token and is refused like a wrong one. csrf() locks
  // by itself, so mutex_ must not be held here.
  if (mutating(req.method) && req.header("x-csrf-token") != csrf()) {
    return json_reply(403, {{"error", {{"code", "CSRF_MISMATCH"}, {"message", "CSRF token missing or invalid"}}}});
  }
  // Placed after the session check, so an export needs a signed-in user.
  if (req.path == "/api/oms/reports/export") {
    Reply r = Reply::text(200, "symbol,qty\nOGDC,10\n", "text/csv");
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"report 2024.csv\"");
    return r;
  }
  return json_reply(200, {{"method", req.method}, {"path", req.path}, {"query", req.query}, {"body", parse_or_null(req.body)}});
}

FakeEngine::FakeEngine(std::uint16_t port) {
  server_ = std::make_unique<HttpServer>([this](const RecordedRequest& r) { return handle(r); }, std::nullopt, port);
}

// Health and readiness answer without a cookie. Everything after them needs a bramwel_session
// cookie starting with "v1.", but the value is not looked up, so sessions expired in FakeOms still
// pass here.
Reply FakeEngine::handle(const RecordedRequest& req) {
  if (req.path == "/health") return Reply::text(200, "ok\n");
  if (req.path == "/ready") return json_reply(200, {{"ready", true}, {"tgw", "up"}, {"mdgw", {{"state", "connected"}}}});
  const auto cookie = cookie_value(req, "bramwel_session");
  if (!cookie || cookie->rfind("v1.", 0) != 0) {
    return json_reply(401, {{"error", {{"code", "UNAUTHENTICATED"}, {"message", "session cookie required"}}}});
  }
  if (req.path == "/v1/trading-status") {
    return json_reply(200, {{"permission", true}, {"tradable", true}, {"block", nullptr}});
  }
  // Only the presence of the header is checked, not its value. The trading status route above is
  // answered before this test, whatever the method.
  if (mutating(req.method) && !req.header("x-csrf-token")) {
    return json_reply(403, {{"error", {{"code", "CSRF_REQUIRED"}, {"message", "x-csrf-token required"}}}});
  }
  return json_reply(200, {{"method", req.method}, {"path", req.path}, {"body", parse_or_null(req.body)}});
}

}  // namespace qm::fakes
