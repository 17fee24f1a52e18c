/*
 * Turns named commands with JSON arguments into HTTP exchanges with the OMS server and returns
 * compact JSON text. A typical command reads its arguments, validates and binds the URL, builds
 * the request from that binding's cookies, and stores what comes back under the binding's epoch,
 * so a late answer leaves a newer session alone. Refresh and sign-out compare the URL with the
 * held session instead of binding it. Bad arguments, transport errors and unreadable answers
 * become failed results, while a refusal by the server is mostly a normal answer with ok=false or
 * an error code.
 */
#include "oms_commands.h"

#include "oms_client.h"

namespace qm {
namespace {

constexpr auto kDownloadTimeout = std::chrono::seconds(120);
// 256 times 1,048,576 is 268,435,456 bytes. The body is held in memory and then encoded as base64,
// four characters for every three bytes, so a body of this size adds 357,913,944 characters to the
// answer.
constexpr std::size_t kMaxDownloadBytes = 256u << 20;

using Body = std::function<Result<std::string>(OmsClient&, const Args&)>;

// Wraps a handler so that it gets the shared OmsClient, looked up in the registry on each call
// rather than when the table is built.
CommandSpec command(std::string name, CommandKind kind, Body body) {
  return {std::move(name), kind, [body = std::move(body)](const CommandContext& ctx, const Args& args) {
            return body(ctx.registry.state<OmsClient>(), args);
          }};
}

std::string text_of(const OrderedJson& v) { return to_compact(v); }

// A command's server and the session as it was bound for it.
struct Bound {
  std::string base;
  // A copy, so the headers of a running command stay those of its own server even if another
  // command rebinds the client meanwhile.
  OmsBinding binding;
  // Refers into this object, so the Bound must outlive every use of the jar.
  const CookieJar& jar() const { return binding.session.cookies; }
  std::uint64_t epoch() const { return binding.epoch; }
};

// validate_server_url, then the binding.
Result<Bound> bind_url(OmsClient& oms, const std::string& given) {
  auto base = validate_server_url(given);
  if (!base) return fail(base.error());
  auto bound = oms.bind(*base);
  if (!bound) return fail(bound.error());
  return Bound{std::move(*base), std::move(*bound)};
}

// The session's secrets go only to the server the session belongs to.
bool is_bound_server(const OmsBinding& binding, const std::string& base) {
  // A session with no bound URL matches no server. Both sides go through comparable_server_url, so
  // the match does not depend on the raw spelling.
  const auto& bound = binding.session.server_url;
  return bound && comparable_server_url(*bound) == comparable_server_url(base);
}

struct Target {
  std::string method;
  std::string path;
  std::string url;
};

// Method and path rules shared by the generic request, the download and the engine call.
Result<Target> target_of(const std::string& base, const std::string& method, const std::string& path) {
  Target t;
  // Upper case matters later: is_mutating compares exact names, so " patch " has to become "PATCH"
  // here to get its CSRF header.
  t.method = ascii_upper(trim_white(method));
  t.path = trim_white(path);
  // The path is appended to the validated base, so it must begin with a slash; an empty one is
  // refused by the same test, before front() could be called on it.
  if (t.path.empty() || t.path.front() != '/') return fail("API path must start with /");
  t.url = request_url(base, t.path);
  if (!http::is_method_token(t.method)) return fail("Unsupported HTTP method: " + t.method);
  return t;
}

// Expects the upper-case method that target_of produces. A yes here is what makes a request carry
// the CSRF header.
bool is_mutating(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

void add_json_body(http::Request& req, const std::optional<Json>& body) {
  // No body means no Content-Type either. An empty object is still a body and is sent as {}.
  if (!body) return;
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = to_compact(*body);
}

// What a sign-in or refresh answer gives the session.
void take_tokens(OmsSession& s, const NestAuth& auth) {
  // A blank token in the answer keeps the CSRF token already held, which may have just arrived in
  // a Set-Cookie header. The other three fields are overwritten as they come.
  if (std::string csrf = trim_white(auth.csrf); !csrf.empty()) s.cookies.csrf = std::move(csrf);
  s.access_token = auth.access_token;
  s.refresh_token = auth.refresh_token;
  s.engine_session = auth.session;
}

// The JSON of an answer's body; null when it could not be read or is not JSON.
Json body_or_null(const http::Response& res) {
  // For callers that treat an unreadable body and JSON null alike. Commands that must report the
  // difference, such as health, check body_error and parse for themselves.
  if (res.body_error) return nullptr;
  auto parsed = parse_json(res.body);
  return parsed ? std::move(*parsed) : Json(nullptr);
}

// Returns a pointer into v, valid only while v lives unchanged. It is null for a missing key or a
// value that is no object; a key holding JSON null gives a real pointer, so callers still test the
// type.
const Json* member(const Json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// Walks nested keys one member() at a time, so a missing or non-object step anywhere ends the walk
// with null instead of throwing.
const Json* pointer(const Json& v, std::initializer_list<const char*> keys) {
  const Json* cur = &v;
  for (const char* k : keys) {
    cur = member(*cur, k);
    if (cur == nullptr) return nullptr;
  }
  return cur;
}

// The first path that holds a real boolean wins and other types are passed over. With
// {"backend":{"databaseConnected":"yes"},"databaseConnected":true} the nested string is skipped
// and the result is true.
std::optional<bool> flag(const Json& root, std::initializer_list<std::initializer_list<const char*>> paths) {
  for (const auto& p : paths) {
    const Json* v = pointer(root, p);
    if (v != nullptr && v->is_boolean()) return v->get<bool>();
  }
  return std::nullopt;
}

// Keeps "not reported" apart from false: a flag the server left out becomes JSON null.
OrderedJson nullable(const std::optional<bool>& b) { return b ? OrderedJson(*b) : OrderedJson(nullptr); }

// --- synchronous getters -------------------------------------------------------------

Result<std::string> saved_server(OmsClient& oms, const Args&) {
  return text_of(to_json(oms.snapshot().session.server_url));
}

Result<std::string> access_token(OmsClient& oms, const Args&) {
  return text_of(to_json(oms.snapshot().session.access_token));
}

Result<std::string> cached_user(OmsClient& oms, const Args&) { return text_of(to_json(oms.snapshot().session.user)); }

Result<std::string> session_bootstrap(OmsClient& oms, const Args&) {
  const auto s = oms.snapshot().session.engine_session;
  return s ? text_of(to_json(*s)) : std::string("null");
}

// --- health --------------------------------------------------------------------------

Result<std::string> health(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto bound = bind_url(oms, *url);
  if (!bound) return fail(bound.error());
  const std::string* base = &bound->base;

  http::Request req;
  req.url = *base + "/api/v1/health";
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  auto res = oms.http().send(req);
  // Only a failed exchange leads to the second path. An HTTP error such as 404 from the first is
  // an answer and is reported below. If both exchanges fail, the error of the second is the one
  // returned.
  if (!res) {
    req.url = *base + "/api/health";
    res = oms.http().send(req);
    if (!res) return fail("Cannot reach OMS server: " + res.error());
  }
  if (res->body_error) return fail("Invalid health response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid health response: " + body.error());

  // The fields may sit inside a "data" wrapper or at the top level. Once "data" is present it is
  // the only place searched, so a "data" that is not an object makes the fields read as missing.
  const Json* data = member(*body, "data");
  const Json& root = data != nullptr ? *data : *body;
  const Json* st = member(root, "status");
  const std::string status_text = (st != nullptr && st->is_string()) ? st->get<std::string>() : std::string();
  const Json* env = member(root, "environment");
  const std::optional<std::string> environment =
      (env != nullptr && env->is_string()) ? std::optional<std::string>(env->get<std::string>()) : std::nullopt;
  const auto db = flag(root, {{"backend", "databaseConnected"}, {"databaseConnected"}});
  const auto live = flag(root, {{"backend", "liveMutationEnabled"}, {"liveMutationEnabled"}});
  const auto partial =
      flag(root, {{"backend", "partialLoginEnabled"}, {"features", "partialLogin"}, {"partialLoginEnabled"}});

  // Three readings: a flag that was not sent gives "live=?", true gives "live-mutations=on" and
  // false gives "sim-only".
  const std::string live_text = !live ? "live=?" : (*live ? "live-mutations=on" : "sim-only");
  const std::string lowered = ascii_lower(status_text);
  const int code = res->status;
  std::string message;
  if (code >= 200 && code <= 299) {
    // Within 2xx a missing status counts as ok. For example, environment "demo", databaseConnected
    // true and liveMutationEnabled false give "Connected", then env=demo, db=ok and sim-only,
    // parted by middle dots.
    if (lowered.empty() || lowered == "ok") {
      message = "Connected \xC2\xB7 env=" + environment.value_or("?") + " \xC2\xB7 db=" + (db.value_or(false) ? "ok" : "down") +
                " \xC2\xB7 " + live_text;
    } else if (lowered == "degraded") {
      message = "Server reachable but degraded \xC2\xB7 " + live_text;
    } else {
      message = "NestJS reachable (status=" + status_text + ") \xC2\xB7 " + live_text;
    }
  } else if (code == 503) {
    message = "Server reachable but degraded (" + status_text + ") \xC2\xB7 " + live_text;
  } else {
    message = "Unexpected health status HTTP " + std::to_string(code);
  }

  OrderedJson out = OrderedJson::object();
  // Depends on the HTTP status alone, so a 200 whose status is "degraded" still has ok=true; the
  // message is what tells the two apart.
  out["ok"] = code >= 200 && code <= 299;
  out["status"] = status_text;
  out["environment"] = to_json(environment);
  out["databaseConnected"] = nullable(db);
  out["liveMutationEnabled"] = nullable(live);
  out["partialLoginEnabled"] = nullable(partial);
  out["message"] = message;
  return text_of(out);
}

// --- session check -------------------------------------------------------------------

OrderedJson session_result(const std::string& state, const std::optional<ClientUser>& user,
                           const std::optional<std::string>& redirect, const std::optional<std::string>& error) {
  OrderedJson out = OrderedJson::object();
  out["state"] = state;
  out["user"] = to_json(user);
  out["redirectTo"] = to_json(redirect);
  out["error"] = to_json(error);
  return out;
}

Result<std::string> session(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto bound = bind_url(oms, *url);
  if (!bound) return fail(bound.error());
  const std::string* base = &bound->base;
  const std::uint64_t epoch = bound->epoch();

  const CookieJar& jar = bound->jar();
  // Without a session cookie the answer is anonymous and no request is sent. The held user and
  // CSRF token are left as they are.
  if (!jar.session) return text_of(session_result("anonymous", std::nullopt, std::nullopt, std::nullopt));

  http::Request req;
  req.url = *base + "/api/auth/session";
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  if (auto c = cookie_header(jar)) req.headers.push_back({"Cookie", *c});
  if (auto t = csrf_header(jar)) req.headers.push_back({"x-csrf-token", *t});
  auto res = oms.http().send(req);
  if (!res) return fail("Session check failed: " + res.error());
  // Done before the body is examined, so a cookie the server has just renewed is kept even when
  // the body turns out to be unreadable.
  oms.absorb_set_cookies(epoch, res->set_cookies);
  if (res->body_error) return fail("Invalid session response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid session response: " + body.error());

  const Json* st = member(*body, "state");
  // A missing or non-string state becomes "anonymous", which also clears the session further down.
  const std::string state = (st != nullptr && st->is_string()) ? st->get<std::string>() : std::string("anonymous");
  std::optional<ClientUser> user;
  if (const Json* s = member(*body, "session")) {
    if (const Json* u = member(*s, "user")) user = client_user_from_json(*u);
  }
  // Any role other than client, in whatever letter case, ends the local session and is answered as
  // anonymous with a reason. An answer without a user passes this test.
  if (user && ascii_lower(user->role) != "client") {
    oms.clear_session(epoch);
    return text_of(session_result("anonymous", std::nullopt, std::nullopt, std::string("This app is for client accounts only.")));
  }
  // The landing path comes from the answer if it names one, then from the session as it was bound,
  // then from the user's role.
  std::string landing;
  if (const Json* r = member(*body, "redirectTo"); r != nullptr && r->is_string()) {
    landing = r->get<std::string>();
  } else if (const auto& held = bound->binding.session.redirect_to) {
    landing = *held;
  } else {
    landing = landing_path_for_role(user ? std::optional<std::string>(user->role) : std::nullopt);
  }
  // These two states drop the local session and its file, and "authenticated" stores the user and
  // landing path. With any other state both stay as they are, and the state is only passed on.
  if (state == "expired" || state == "anonymous") {
    oms.clear_session(epoch);
  } else if (state == "authenticated") {
    // The file is written only after the update took hold, because persist copies the user and
    // landing path out of the held session.
    if (oms.update(epoch, [&](OmsSession& s) {
          s.user = user;
          s.redirect_to = landing;
        })) {
      oms.persist(*base, epoch);
    }
  }
  std::optional<std::string> error;
  if (const Json* m = pointer(*body, {"error", "message"}); m != nullptr && m->is_string()) error = m->get<std::string>();
  return text_of(session_result(state, user, landing, error));
}

// --- sign-in -------------------------------------------------------------------------

OrderedJson login_failure(const std::string& error, const std::optional<std::string>& code) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = false;
  out["user"] = nullptr;
  out["redirectTo"] = nullptr;
  out["error"] = error;
  out["errorCode"] = to_json(code);
  return out;
}

Result<std::string> login(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto username = args.text("username");
  if (!username) return fail(username.error());
  auto password = args.text("password");
  if (!password) return fail(password.error());
  auto pin = args.optional_text("pin");  // accepted, not used
  if (!pin) return fail(pin.error());
  auto bound = bind_url(oms, *url);
  if (!bound) return fail(bound.error());
  const std::string* base = &bound->base;
  const std::uint64_t epoch = bound->epoch();

  const std::string user_name = trim_white(*username);
  const std::string pass = trim_white(*password);
  // Blank credentials are answered as a form error with a code, not as a failed command. The URL
  // is already bound by now, so it stays bound even though no login request goes out.
  if (user_name.empty()) return text_of(login_failure("Username is required.", std::string("missing_username")));
  if (pass.empty()) return text_of(login_failure("Password is required.", std::string("missing_password")));

  http::Request req;
  req.method = "POST";
  req.url = *base + "/api/v1/auth/login";
  add_json_body(req, Json{{"username", user_name}, {"password", pass}});
  auto res = oms.http().send(req);
  if (!res) return fail("Login request failed: " + res.error());
  oms.absorb_set_cookies(epoch, res->set_cookies);
  // The jar as this answer leaves it, whatever another binding has done meanwhile.
  CookieJar jar = bound->jar();
  absorb_set_cookies(jar, res->set_cookies);

  // Only 201 counts as a sign-in; a 200 is handled as a refusal too. The body is read leniently
  // here, since a refusal may carry no JSON at all.
  if (res->status != 201) {
    auto err = login_error_from_json(body_or_null(*res));
    // An empty or generic text is replaced by one with the status, so a 401 without details reads
    // "Authentication failed (HTTP 401)". The code from the body is passed on either way.
    if (err.text.empty() || err.text == "Login failed") {
      err.text = "Authentication failed (HTTP " + std::to_string(res->status) + ")";
    }
    return text_of(login_failure(err.text, err.code));
  }
  if (res->body_error) return fail("Invalid login response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid login response: " + body.error());
  auto auth = parse_nest_auth_response(*body);
  if (!auth) return text_of(login_failure(auth.error(), std::string("invalid_response")));
  // Read from the local jar, which is the bound cookies plus this answer's. The shared session may
  // already belong to another server.
  const auto& cookie = jar.session;
  if (!cookie) {
    return text_of(login_failure("Login succeeded but no bramwel_session cookie was returned", std::string("missing_engine_cookie")));
  }
  // The prefix is the only part of the cookie's format checked here. Like the checks before it,
  // this returns before any token or user is stored.
  if (!cookie->starts_with("v1.")) {
    return text_of(login_failure("Engine session cookie is malformed (expected v1. prefix)", std::string("invalid_engine_cookie")));
  }
  const ClientUser user = client_user_from_engine_session(auth->session);
  const std::string landing = landing_path_for_role(std::string("client"));
  // A sign-in answered after the binding moved to another server is not taken.
  if (!oms.update(epoch, [&](OmsSession& s) {
        take_tokens(s, *auth);
        s.user = user;
        s.redirect_to = landing;
      })) {
    return fail(kUrlChangedText);
  }
  // Must follow the update, since persist writes what the session holds at that moment. It checks
  // the epoch again, so a clear in between leaves no file behind.
  oms.persist(*base, epoch);

  OrderedJson out = OrderedJson::object();
  out["ok"] = true;
  out["user"] = to_json(user);
  out["redirectTo"] = landing;
  out["error"] = nullptr;
  out["errorCode"] = nullptr;
  out["csrf"] = auth->csrf;
  // Taken from the serialised session, so both lists have the same shape as in the answer of
  // session_bootstrap.
  out["accounts"] = to_json(auth->session)["accounts"];
  out["permissions"] = to_json(auth->session)["permissions"];
  out["sessionId"] = auth->session.session_id;
  out["subject"] = auth->session.subject;
  out["engineExpiry"] = auth->session.expiry;
  return text_of(out);
}

// --- refresh and sign-out ------------------------------------------------------------

OrderedJson refresh_failure(const std::string& error) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = false;
  out["error"] = error;
  return out;
}

Result<std::string> refresh(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto base = validate_server_url(*url);
  if (!base) return fail(base.error());
  // A snapshot rather than a bind: binding a different URL would forget the session, and with it
  // the refresh token needed here.
  const OmsBinding bound = oms.snapshot();
  const auto& token = bound.session.refresh_token;
  if (!token) return fail("No refresh token available \xE2\x80\x94 please sign in again.");
  if (!is_bound_server(bound, *base)) {
    return fail("Refresh refused: this session belongs to another OMS server \xE2\x80\x94 please sign in again.");
  }

  http::Request req;
  req.method = "POST";
  req.url = *base + "/api/v1/auth/refresh";
  add_json_body(req, Json{{"refreshToken", *token}});
  auto res = oms.http().send(req);
  if (!res) return fail("Refresh request failed: " + res.error());
  const std::uint64_t epoch = bound.epoch;
  oms.absorb_set_cookies(epoch, res->set_cookies);
  // A private copy of the cookies, brought up to date with this answer, so the cookie check below
  // does not depend on what other commands do to the shared session.
  CookieJar jar = bound.session.cookies;
  absorb_set_cookies(jar, res->set_cookies);
  const Json body = body_or_null(*res);

  if (res->status == 200 || res->status == 201) {
    auto auth = parse_nest_auth_response(body);
    if (!auth) {
      oms.clear_session(epoch);
      return text_of(refresh_failure(auth.error()));
    }
    const auto& cookie = jar.session;
    // Unlike at sign-in, a missing cookie is accepted here. Only one that is present without the
    // v1. prefix ends the session.
    if (cookie && !cookie->starts_with("v1.")) {
      oms.clear_session(epoch);
      return text_of(refresh_failure("Refreshed engine cookie is malformed \xE2\x80\x94 please sign in again."));
    }
    // Filled inside the update, under the client's lock, so the file gets the URL spelled as the
    // session holds it and not as this call's argument spelled it.
    std::optional<std::string> bound_url;
    if (!oms.update(epoch, [&](OmsSession& s) {
          take_tokens(s, *auth);
          s.user = client_user_from_engine_session(auth->session);
          bound_url = s.server_url;
        })) {
      return fail(kUrlChangedText);
    }
    if (bound_url) oms.persist(*bound_url, epoch);
    OrderedJson out = OrderedJson::object();
    out["ok"] = true;
    out["bootstrap"] = to_json(auth->session);
    return text_of(out);
  }
  // Any status other than 200 or 201 ends the local session. A request that got no answer returned
  // earlier and left the session and its refresh token in place, so it can be repeated.
  oms.clear_session(epoch);
  auto err = login_error_from_json(body);
  if (err.text.empty() || err.text == "Login failed") {
    err.text = "Refresh failed (HTTP " + std::to_string(res->status) + ") \xE2\x80\x94 please sign in again.";
  }
  return text_of(refresh_failure(err.text));
}

Result<std::string> logout(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto base = validate_server_url(*url);
  if (!base) return fail(base.error());
  // A URL other than the session's own gets nothing: signing out is local then.
  const OmsBinding bound = oms.snapshot();
  if (is_bound_server(bound, *base)) {
    const auto& token = bound.session.refresh_token;
    const CookieJar& jar = bound.session.cookies;
    http::Request req;
    req.method = "POST";
    req.url = *base + "/api/v1/auth/logout";
    if (auto c = cookie_header(jar)) req.headers.push_back({"Cookie", *c});
    if (auto t = csrf_header(jar)) req.headers.push_back({"x-csrf-token", *t});
    // Without a refresh token the body is an empty object, and the cookies alone identify the
    // session.
    add_json_body(req, token ? Json{{"refreshToken", *token}} : Json::object());
    // A failed request is ignored, so signing out works locally even when the server cannot be
    // reached.
    if (auto res = oms.http().send(req)) oms.absorb_set_cookies(bound.epoch, res->set_cookies);
    // The session this sign-out was for; one bound since then stays.
    oms.clear_session(bound.epoch);
    return std::string("null");
  }
  // No request was sent, so there is no earlier epoch to respect: whatever session is held now is
  // cleared, the bound URL included.
  oms.clear_session();
  return std::string("null");
}

// --- generic request and download ----------------------------------------------------

struct Call {
  // Owns the copy of the session from which the headers are built, so a Call can be used after the
  // shared session has changed.
  Bound bound;
  Target target;
  std::optional<Json> body;
  const std::string& base() const { return bound.base; }
};

Result<Call> take_call(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto method = args.text("method");
  if (!method) return fail(method.error());
  auto path = args.text("path");
  if (!path) return fail(path.error());
  auto body = args.optional_json("body");
  if (!body) return fail(body.error());
  // Binding waits until every argument has been read, so a missing or mistyped one cannot end the
  // current session. The method and path rules are tested after it, because target_of needs the
  // validated base.
  auto bound = bind_url(oms, *url);
  if (!bound) return fail(bound.error());
  auto target = target_of(bound->base, *method, *path);
  if (!target) return fail(target.error());
  return Call{std::move(*bound), std::move(*target), std::move(*body)};
}

// Headers from the session as bound for this call, so they go only to its server.
http::Request oms_request_of(const Call& call) {
  http::Request req;
  req.method = call.target.method;
  req.url = call.target.url;
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  // The cookie goes with every method, the CSRF token only with POST, PUT, PATCH and DELETE.
  if (auto c = cookie_header(call.bound.jar())) req.headers.push_back({"Cookie", *c});
  if (is_mutating(call.target.method)) {
    if (auto t = csrf_header(call.bound.jar())) req.headers.push_back({"x-csrf-token", *t});
  }
  add_json_body(req, call.body);
  return req;
}

OrderedJson request_result(int status, const Json& body, const std::optional<std::string>& auth_error) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = status >= 200 && status <= 299;
  out["status"] = status;
  out["body"] = to_ordered(body);
  out["authError"] = to_json(auth_error);
  return out;
}

Result<std::string> request(OmsClient& oms, const Args& args) {
  auto call = take_call(oms, args);
  if (!call) return fail(call.error());
  // Taken from the binding before sending, because the answer's own cookies may change the shared
  // session afterwards.
  const bool had_session = call->bound.jar().session.has_value();
  const std::uint64_t epoch = call->bound.epoch();
  auto res = oms.http().send(oms_request_of(*call));
  if (!res) return fail("OMS request failed (" + call->target.method + " " + call->target.path + "): " + res.error());
  oms.absorb_set_cookies(epoch, res->set_cookies);
  const Json body = body_or_null(*res);
  // An authentication error is checked against the session endpoint before anything is cleared,
  // since one refused path need not mean the session is over. Example: "unauthorized" with a probe
  // state of "expired" clears the session and is reported as "session_expired"; with
  // "authenticated" it stays "unauthorized" and the session is kept.
  auto code = auth_error_code(res->status, body);
  if (code) {
    if (had_session) {
      auto state = oms.probe_session(call->base(), epoch);
      // A failed probe proves nothing about the session, so the session is kept and the code is
      // passed on unchanged.
      if (state && *state != "authenticated") {
        oms.clear_session(epoch);
        if (*code == "unauthorized") code = "session_expired";
      }
    } else if (*code == "unauthorized") {
      // With no session cookie at the start there is nothing to probe or clear, so only the code
      // is reworded.
      code = "session_expired";
    }
  }
  return text_of(request_result(res->status, body, code));
}

Result<std::string> download(OmsClient& oms, const Args& args) {
  auto call = take_call(oms, args);
  if (!call) return fail(call.error());
  const bool had_session = call->bound.jar().session.has_value();
  const std::uint64_t epoch = call->bound.epoch();
  auto req = oms_request_of(*call);
  // Both limits apply to this request alone. The probe further down goes through probe_session
  // with the client's own settings.
  req.timeout = kDownloadTimeout;
  req.max_body_bytes = kMaxDownloadBytes;
  auto res = oms.http().send(req);
  if (!res) return fail("OMS download failed (" + call->target.method + " " + call->target.path + "): " + res.error());
  oms.absorb_set_cookies(epoch, res->set_cookies);

  std::optional<std::string> content_type = http::find_header(res->headers, "content-type");
  // A type with characters outside visible ASCII is treated as missing, which also affects the
  // JSON test below.
  if (content_type && !http::is_visible_ascii(*content_type)) content_type.reset();
  std::optional<std::string> filename;
  if (auto cd = http::find_header(res->headers, "content-disposition"); cd && http::is_visible_ascii(*cd)) {
    filename = content_disposition_filename(*cd);
  }
  // Comes before the status is looked at, so a body that broke off is never returned as a
  // shortened file.
  if (res->body_error) return fail("Unable to read download body: " + *res->body_error);

  std::optional<std::string> code;
  Json parsed = nullptr;
  // A 401 is parsed whatever its type, other answers only when their type mentions json. A 401
  // whose body is not JSON yields no code, so authError stays null and the session is not probed.
  if (res->status == 401 || (content_type && content_type->find("json") != std::string::npos)) {
    if (auto p = parse_json(res->body)) {
      parsed = std::move(*p);
      code = auth_error_code(res->status, parsed);
    }
  }
  // Selects the source of the error text below: a parsed field when a code was found, the raw body
  // otherwise.
  const bool found_code = code.has_value();
  if (code) {
    if (had_session) {
      auto state = oms.probe_session(call->base(), epoch);
      // Narrower than in request(): only "expired" and "anonymous" clear the session here, while
      // request() clears on any state but "authenticated".
      if (state && (*state == "expired" || *state == "anonymous")) {
        oms.clear_session(epoch);
        if (*code == "unauthorized") code = "session_expired";
      }
    } else if (*code == "unauthorized") {
      code = "session_expired";
    }
  }

  const bool ok = res->status >= 200 && res->status <= 299;
  OrderedJson out = OrderedJson::object();
  out["ok"] = ok;
  out["status"] = res->status;
  out["contentType"] = to_json(content_type);
  out["filename"] = to_json(filename);
  if (ok) {
    // The bytes may be binary and JSON strings must be valid Unicode, hence the base64.
    out["base64"] = base64_encode(res->body);
    out["error"] = nullptr;
  } else {
    out["base64"] = nullptr;
    std::string error;
    if (found_code) {
      // "error" may itself be the text, or an object with a "message"; both forms are tried before
      // the fixed text.
      if (const Json* e = member(parsed, "error"); e != nullptr && e->is_string()) {
        error = e->get<std::string>();
      } else if (const Json* m = pointer(parsed, {"error", "message"}); m != nullptr && m->is_string()) {
        error = m->get<std::string>();
      } else {
        error = "Download failed.";
      }
    } else {
      // Without a code the start of the body serves as the message, at most 200 characters and
      // with invalid UTF-8 replaced, so that a long error page does not fill the answer. An empty
      // body with status 502 gives "Download failed (502)".
      error = first_chars(utf8_lossy(res->body), 200);
      if (error.empty()) error = "Download failed (" + std::to_string(res->status) + ")";
    }
    out["error"] = error;
  }
  out["authError"] = to_json(code);
  return text_of(out);
}

// --- runtime-engine call -------------------------------------------------------------

Result<std::string> engine_probe(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto method = args.text("method");
  if (!method) return fail(method.error());
  auto path = args.text("path");
  if (!path) return fail(path.error());
  auto body = args.optional_json("body");
  if (!body) return fail(body.error());
  auto auth = args.optional_text("auth");
  if (!auth) return fail(auth.error());
  auto origin = args.optional_text("origin");
  if (!origin) return fail(origin.error());
  auto csrf = args.optional_text("csrf");
  if (!csrf) return fail(csrf.error());

  auto base = validate_server_url(*url);
  if (!base) return fail(base.error());
  auto target = target_of(*base, *method, *path);
  if (!target) return fail(target.error());

  const OmsBinding bound = oms.snapshot();
  http::Request req;
  req.method = target->method;
  req.url = target->url;
  // Only "none" has an effect, in any letter case. Every other value, or leaving it out, sends the
  // cookie if one is held.
  const bool no_cookie = *auth && ascii_lower(**auth) == "none";
  if (!no_cookie) {
    if (auto c = cookie_header(bound.session.cookies)) req.headers.push_back({"Cookie", *c});
  }
  // Missing or "auto" sends the validated base as Origin, "omit" sends no Origin, and anything
  // else is sent exactly as given.
  if (!*origin || ascii_lower(**origin) == "auto") {
    req.headers.push_back({"Origin", *base});
  } else if (ascii_lower(**origin) != "omit") {
    req.headers.push_back({"Origin", **origin});
  }
  // "omit" leaves the CSRF header out of a mutating call, which would otherwise carry it. Other
  // values change nothing; they are not sent as the token.
  const bool omit_csrf = *csrf && ascii_lower(**csrf) == "omit";
  if (is_mutating(target->method) && !omit_csrf) {
    if (auto t = csrf_header(bound.session.cookies)) req.headers.push_back({"x-csrf-token", *t});
  }
  add_json_body(req, *body);

  auto res = oms.http().send(req);
  if (!res) return fail("Engine probe failed (" + target->method + " " + target->path + "): " + res.error());
  oms.absorb_set_cookies(bound.epoch, res->set_cookies);

  std::string ct;
  if (auto h = http::find_header(res->headers, "content-type"); h && http::is_visible_ascii(*h)) ct = ascii_lower(*h);
  Json value = nullptr;
  // A body declared as JSON that does not parse gives null. Only bodies of another or no declared
  // type go through the guesses in the other branch.
  if (ct.find("json") != std::string::npos) {
    value = body_or_null(*res);
  } else {
    // An unreadable body counts as empty text and gives null, so the status still reaches the
    // caller.
    const std::string text = res->body_error ? std::string() : trim_white(utf8_lossy(res->body));
    if (text.empty()) {
      value = nullptr;
    } else if (target->path == "/health" && ascii_lower(text) == "ok") {
      value = Json{{"status", "ok"}};
    } else if (auto parsed = parse_json(text)) {
      // Text that happens to be JSON is returned as that value: "42" becomes the number 42, while
      // "pong" becomes {"raw":"pong"}.
      value = std::move(*parsed);
    } else {
      value = Json{{"raw", text}};
    }
  }
  // A 401 is returned as status 401 with authError null; no probe runs and no session is cleared.
  return text_of(request_result(res->status, value, std::nullopt));
}

}  // namespace

// The four sync commands only read a snapshot, without network or file access. The async ones may
// wait for a server, up to 120 seconds for a download, and can write or delete the saved session.
void add_oms_commands(std::vector<CommandSpec>& table) {
  table.push_back(command("oms_saved_server", CommandKind::sync, saved_server));
  table.push_back(command("oms_get_access_token", CommandKind::sync, access_token));
  table.push_back(command("oms_cached_user", CommandKind::sync, cached_user));
  table.push_back(command("nest_session_bootstrap", CommandKind::sync, session_bootstrap));
  table.push_back(command("oms_health", CommandKind::async, health));
  table.push_back(command("oms_session", CommandKind::async, session));
  table.push_back(command("oms_login", CommandKind::async, login));
  table.push_back(command("oms_logout", CommandKind::async, logout));
  table.push_back(command("nest_refresh", CommandKind::async, refresh));
  table.push_back(command("oms_request", CommandKind::async, request));
  table.push_back(command("oms_download", CommandKind::async, download));
  table.push_back(command("engine_probe", CommandKind::async, engine_probe));
}

}  // namespace qm
