/*
 * Turns OMS operations into HTTP exchanges and folds the answers back into the client's session. A
 * call validates the server URL, takes a copy of the session with its epoch, builds its request
 * from that copy and sends it; except in the health check, the answer's cookies are absorbed
 * before its body is judged. Session writes after an exchange carry the epoch, so a late answer
 * does not alter a session bound since. A server's refusal usually comes back as a value with a
 * status, code or text, while fail() reports bad input, failed exchanges and answers that cannot
 * be used.
 */
#include "oms_api.h"

#include <chrono>
#include <initializer_list>

namespace qm::oms {
namespace {

constexpr auto kDownloadTimeout = std::chrono::seconds(120);
// 256 shifted left by 20 is 268435456 bytes, or 256 MiB; only download() raises the request's
// limit to this.
constexpr std::size_t kMaxDownloadBytes = 256u << 20;

// A call's server and the session as it was bound for it.
struct Bound {
  std::string base;
  // The session as it stood at the bind. Cookies absorbed by the client later do not show here,
  // which is why login() merges them into a jar of its own.
  OmsBinding binding;
  // Refers into this object, so the Bound must outlive every use of the jar.
  const CookieJar& jar() const { return binding.session.cookies; }
  std::uint64_t epoch() const { return binding.epoch; }
};

// A failed exchange: what the call was doing, with the transport's error kept.
std::unexpected<net::ClientError> exchange_failed(std::string doing, Result<net::Response, net::Error>& res) {
  // Moves the error out of `res`, so the caller has to return at once and not read it again.
  return std::unexpected(net::ClientError(std::move(doing), std::move(res.error())));
}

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
  // With no server bound this is false, so refresh() refuses and logout() stays local. Both sides
  // are reduced to the comparable form, so two spellings of one server still match.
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
  // Upper case matters beyond the request line: is_mutating() compares exactly, so " post " must
  // become "POST" here to get its CSRF header.
  t.method = ascii_upper(trim_white(method));
  t.path = trim_white(path);
  // Testing for empty first keeps front() from being called on an empty string, which is
  // undefined.
  if (t.path.empty() || t.path.front() != '/') return fail("API path must start with /");
  // The server or a proxy on the way would resolve them to a path outside the base.
  if (net::has_dot_segment(t.path)) return fail("API path must not contain . or .. segments");
  t.url = request_url(base, t.path);
  // Any well-formed token passes, not just the common methods. A bad path is reported before a bad
  // method when both are wrong.
  if (!net::is_http_token(t.method)) return fail("Unsupported HTTP method: " + t.method);
  return t;
}

bool is_mutating(const std::string& method) {
  // Expects the upper-case method that target_of() produces; these are the methods that carry the
  // CSRF token.
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

void add_json_body(net::Request& req, const std::optional<Json>& body) {
  // No value means no body and no Content-Type. An optional that holds JSON null is still a value
  // and is sent as a body.
  if (!body) return;
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = to_compact(*body);
}

// What a sign-in or refresh answer gives the session.
void take_tokens(OmsSession& s, const NestAuth& auth) {
  // A blank CSRF value keeps the one already in the jar, which may have just come from the
  // answer's cookies. The fields below are overwritten unconditionally.
  if (std::string csrf = trim_white(auth.csrf); !csrf.empty()) s.cookies.csrf = std::move(csrf);
  s.access_token = auth.access_token;
  s.refresh_token = auth.refresh_token;
  s.engine_session = auth.session;
}

// The JSON of an answer's body; null when it could not be read or is not JSON.
Json body_or_null(const net::Response& res) {
  // Callers that must tell an unreadable body from a JSON null check body_error themselves before
  // coming here.
  if (res.body_error) return nullptr;
  auto parsed = parse_json(res.body);
  return parsed ? std::move(*parsed) : Json(nullptr);
}

const Json* member(const Json& v, const char* key) {
  // A value that is not an object counts as having no members, so lookups can run on any answer.
  // The result points into `v` and is valid only while `v` lives unchanged.
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

const Json* pointer(const Json& v, std::initializer_list<const char*> keys) {
  // Walks one key per level and stops at the first one missing; with no keys it returns the root
  // itself.
  const Json* cur = &v;
  for (const char* k : keys) {
    cur = member(*cur, k);
    if (cur == nullptr) return nullptr;
  }
  return cur;
}

std::optional<bool> flag(const Json& root, std::initializer_list<std::initializer_list<const char*>> paths) {
  // Paths are tried in order and the first boolean wins; a value of another type is passed over.
  // With {"backend":{"databaseConnected":true},"databaseConnected":false} and the nested path
  // first, the result is true. No match stays distinct from false.
  for (const auto& p : paths) {
    const Json* v = pointer(root, p);
    if (v != nullptr && v->is_boolean()) return v->get<bool>();
  }
  return std::nullopt;
}

std::optional<std::string> text_at(const Json& v, const char* key) {
  const Json* m = member(v, key);
  return (m != nullptr && m->is_string()) ? std::optional<std::string>(m->get<std::string>()) : std::nullopt;
}

// After an authentication failure: a session the server no longer knows is cleared,
// and "unauthorized" then reads as an expired session.
void settle_auth_error(OmsClient& oms, std::optional<std::string>& code, bool had_session, const std::string& base,
                       std::uint64_t epoch, bool (*ended)(const std::string&)) {
  if (!code) return;
  if (had_session) {
    // Asks the server whether the session still stands, since one refused call does not prove that
    // it ended. If the probe gives no state, both the session and the code stay as they are.
    auto state = oms.probe_session(base, epoch);
    // The caller decides which states count as ended: request() takes everything but
    // "authenticated", download() only "expired" and "anonymous".
    if (state && ended(*state)) {
      oms.clear_session(epoch);
      if (*code == "unauthorized") code = "session_expired";
    }
  } else if (*code == "unauthorized") {
    // Without a session cookie there is nothing to probe or clear, so the code is rewritten
    // straight away. Other codes pass through unchanged.
    code = "session_expired";
  }
}

struct Prepared {
  Bound bound;
  Target target;
};

Result<Prepared> prepare(OmsClient& oms, const Call& call) {
  // The bind comes first because the target is built on the validated base, so a refused path or
  // method is reported after the client has been bound.
  auto bound = bind_url(oms, call.server_url);
  if (!bound) return fail(bound.error());
  auto target = target_of(bound->base, call.method, call.path);
  if (!target) return fail(target.error());
  return Prepared{std::move(*bound), std::move(*target)};
}

// Headers from the session as bound for this call, so they go only to its server.
net::Request oms_request_of(const Prepared& p, const std::optional<Json>& body) {
  net::Request req;
  req.method = p.target.method;
  req.url = p.target.url;
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  if (auto c = cookie_header(p.bound.jar())) req.headers.push_back({"Cookie", *c});
  // Reads such as GET go out without the CSRF token, whereas check_session() builds its own
  // request and sends the token with its GET.
  if (is_mutating(p.target.method)) {
    if (auto t = csrf_header(p.bound.jar())) req.headers.push_back({"x-csrf-token", *t});
  }
  add_json_body(req, body);
  return req;
}

}  // namespace

ApiResult<HealthAnswer> health(OmsClient& oms, const std::string& server_url) {
  auto bound = bind_url(oms, server_url);
  if (!bound) return fail(bound.error());
  const std::string& base = bound->base;

  net::Request req;
  req.url = base + "/api/v1/health";
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  auto res = oms.http().send(req);
  // The older path is tried only when the exchange itself failed. An HTTP error such as 404 is an
  // answer and is judged below.
  if (!res) {
    req.url = base + "/api/health";
    res = oms.http().send(req);
    if (!res) return exchange_failed("Cannot reach OMS server", res);
  }
  if (res->body_error) return fail("Invalid health response: " + *res->body_error);
  auto body = parse_json(res->body);
  // The body must be JSON before the status code is looked at, so a 503 with an HTML page ends
  // here and not as "degraded".
  if (!body) return fail("Invalid health response: " + body.error());

  // The fields may sit under "data" or at the top level; both shapes are read through the same
  // root.
  const Json* data = member(*body, "data");
  const Json& root = data != nullptr ? *data : *body;
  HealthAnswer out;
  out.status = text_at(root, "status").value_or(std::string());
  out.environment = text_at(root, "environment");
  out.database_connected = flag(root, {{"backend", "databaseConnected"}, {"databaseConnected"}});
  out.live_mutation_enabled = flag(root, {{"backend", "liveMutationEnabled"}, {"liveMutationEnabled"}});
  out.partial_login_enabled =
      flag(root, {{"backend", "partialLoginEnabled"}, {"features", "partialLogin"}, {"partialLoginEnabled"}});

  const auto& live = out.live_mutation_enabled;
  // Three outcomes: a missing flag shows as "live=?", so it is not mistaken for a server that
  // reported false.
  const std::string live_text = !live ? "live=?" : (*live ? "live-mutations=on" : "sim-only");
  const std::string lowered = ascii_lower(out.status);
  const int code = res->status;
  // This follows the HTTP code alone: a 200 whose status says "degraded" is still ok, with only
  // the message differing.
  out.ok = code >= 200 && code <= 299;
  if (out.ok) {
    if (lowered.empty() || lowered == "ok") {
      // For env "test", a connected database and live mutation off this reads "Connected ·
      // env=test · db=ok · sim-only". An unknown database state shows as "down". The space after
      // \xB7 ends the escape; a hex digit there, such as the d of "db", would be taken into it.
      out.message = "Connected \xC2\xB7 env=" + out.environment.value_or("?") +
                    " \xC2\xB7 db=" + (out.database_connected.value_or(false) ? "ok" : "down") + " \xC2\xB7 " + live_text;
    } else if (lowered == "degraded") {
      out.message = "Server reachable but degraded \xC2\xB7 " + live_text;
    } else {
      out.message = "NestJS reachable (status=" + out.status + ") \xC2\xB7 " + live_text;
    }
  } else if (code == 503) {
    out.message = "Server reachable but degraded (" + out.status + ") \xC2\xB7 " + live_text;
  } else {
    out.message = "Unexpected health status HTTP " + std::to_string(code);
  }
  return out;
}

ApiResult<SessionAnswer> check_session(OmsClient& oms, const std::string& server_url) {
  auto bound = bind_url(oms, server_url);
  if (!bound) return fail(bound.error());
  const std::string& base = bound->base;
  const std::uint64_t epoch = bound->epoch();

  const CookieJar& jar = bound->jar();
  // Without a session cookie the answer is known, so no request is made and nothing is cleared.
  if (!jar.session) return SessionAnswer{"anonymous", std::nullopt, std::nullopt, std::nullopt};

  net::Request req;
  req.url = base + "/api/auth/session";
  req.headers.push_back({"X-Requested-With", "lorivant-oms"});
  if (auto c = cookie_header(jar)) req.headers.push_back({"Cookie", *c});
  if (auto t = csrf_header(jar)) req.headers.push_back({"x-csrf-token", *t});
  auto res = oms.http().send(req);
  if (!res) return exchange_failed("Session check failed", res);
  // Done before the body is checked, so cookies the server renewed are kept even when the body
  // turns out unreadable.
  oms.absorb_set_cookies(epoch, res->set_cookies);
  if (res->body_error) return fail("Invalid session response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid session response: " + body.error());

  // The HTTP status is not consulted here. A JSON answer without a text "state" counts as
  // anonymous and so clears the session below.
  const std::string state = text_at(*body, "state").value_or(std::string("anonymous"));
  std::optional<ClientUser> user;
  if (const Json* u = pointer(*body, {"session", "user"})) user = client_user_from_json(*u);
  // An answer that names no user passes this test; only a user with another role is signed out
  // locally. Case is ignored, so "CLIENT" is accepted.
  if (user && ascii_lower(user->role) != "client") {
    oms.clear_session(epoch);
    return SessionAnswer{"anonymous", std::nullopt, std::nullopt, std::string("This app is for client accounts only.")};
  }
  std::string landing;
  // The server's redirect comes first, then the landing path held since an earlier sign-in or
  // check, and last the default for the role.
  if (auto r = text_at(*body, "redirectTo")) {
    landing = std::move(*r);
  } else if (const auto& held = bound->binding.session.redirect_to) {
    landing = *held;
  } else {
    landing = landing_path_for_role(user ? std::optional<std::string>(user->role) : std::nullopt);
  }
  // A state outside the three named here leaves the stored session alone and is handed to the
  // caller as it came.
  if (state == "expired" || state == "anonymous") {
    oms.clear_session(epoch);
  } else if (state == "authenticated") {
    // False means the epoch is no longer current, and then nothing is saved. The lambda copies
    // `user` and `landing` because both are moved into the answer afterwards.
    if (oms.update(epoch, [&](OmsSession& s) {
          s.user = user;
          s.redirect_to = landing;
        })) {
      oms.persist(base, epoch);
    }
  }
  std::optional<std::string> error;
  if (const Json* m = pointer(*body, {"error", "message"}); m != nullptr && m->is_string()) error = m->get<std::string>();
  return SessionAnswer{state, std::move(user), std::move(landing), std::move(error)};
}

ApiResult<LoginAnswer> login(OmsClient& oms, const LoginRequest& request) {
  auto bound = bind_url(oms, request.server_url);
  if (!bound) return fail(bound.error());
  const std::string& base = bound->base;
  const std::uint64_t epoch = bound->epoch();

  const std::string user_name = trim_white(request.username);
  const std::string pass = trim_white(request.password);
  // Refusals meant for the person signing in are LoginFailure values inside a successful result,
  // each of these with a code. These two return before any login request is sent.
  if (user_name.empty()) return LoginFailure{"Username is required.", std::string("missing_username")};
  if (pass.empty()) return LoginFailure{"Password is required.", std::string("missing_password")};

  net::Request req;
  req.method = "POST";
  req.url = base + "/api/v1/auth/login";
  add_json_body(req, Json{{"username", user_name}, {"password", pass}});
  auto res = oms.http().send(req);
  if (!res) return exchange_failed("Login request failed", res);
  oms.absorb_set_cookies(epoch, res->set_cookies);
  // The jar as this answer leaves it, whatever another binding has done meanwhile.
  CookieJar jar = bound->jar();
  // The binding's copy is brought up to date by hand, so the cookie checks below do not depend on
  // the client's shared session.
  absorb_set_cookies(jar, res->set_cookies);

  // Only 201 is a sign-in. A 200 lands here too and, if the parser finds no better text, reads
  // "Authentication failed (HTTP 200)"; a code from the body is kept either way.
  if (res->status != 201) {
    auto err = login_error_from_json(body_or_null(*res));
    if (err.text.empty() || err.text == "Login failed") {
      err.text = "Authentication failed (HTTP " + std::to_string(res->status) + ")";
    }
    return LoginFailure{std::move(err.text), std::move(err.code)};
  }
  if (res->body_error) return fail("Invalid login response: " + *res->body_error);
  auto body = parse_json(res->body);
  if (!body) return fail("Invalid login response: " + body.error());
  auto auth = parse_nest_auth_response(*body);
  if (!auth) return LoginFailure{auth.error(), std::string("invalid_response")};
  const auto& cookie = jar.session;
  // The cookie is checked before the tokens are stored, so a refused one leaves the session
  // without this answer's tokens or user.
  if (!cookie) {
    return LoginFailure{"Login succeeded but no bramwel_session cookie was returned", std::string("missing_engine_cookie")};
  }
  if (!cookie->starts_with("v1.")) {
    return LoginFailure{"Engine session cookie is malformed (expected v1. prefix)", std::string("invalid_engine_cookie")};
  }
  ClientUser user = client_user_from_engine_session(auth->session);
  std::string landing = landing_path_for_role(std::string("client"));
  // A sign-in answered after the binding moved to another server is not taken.
  if (!oms.update(epoch, [&](OmsSession& s) {
        take_tokens(s, *auth);
        s.user = user;
        s.redirect_to = landing;
      })) {
    return fail(kUrlChangedText);
  }
  // Saved only after the update succeeded, so what is written already holds the new tokens and
  // user.
  oms.persist(base, epoch);
  return LoginSuccess{std::move(user), std::move(landing), auth->csrf, std::move(auth->session)};
}

ApiResult<RefreshAnswer> refresh(OmsClient& oms, const std::string& server_url) {
  auto base = validate_server_url(server_url);
  if (!base) return fail(base.error());
  // A snapshot, not a bind: the given URL is compared with the session's server and does not
  // rebind the client.
  const OmsBinding bound = oms.snapshot();
  const auto& token = bound.session.refresh_token;
  if (!token) return fail("No refresh token available \xE2\x80\x94 please sign in again.");
  if (!is_bound_server(bound, *base)) {
    return fail("Refresh refused: this session belongs to another OMS server \xE2\x80\x94 please sign in again.");
  }

  net::Request req;
  req.method = "POST";
  req.url = *base + "/api/v1/auth/refresh";
  add_json_body(req, Json{{"refreshToken", *token}});
  auto res = oms.http().send(req);
  // A failed exchange returns with the session intact, so the refresh can be tried again. Once the
  // server has answered, anything but a usable success clears it.
  if (!res) return exchange_failed("Refresh request failed", res);
  const std::uint64_t epoch = bound.epoch;
  oms.absorb_set_cookies(epoch, res->set_cookies);
  CookieJar jar = bound.session.cookies;
  absorb_set_cookies(jar, res->set_cookies);
  const Json body = body_or_null(*res);

  if (res->status == 200 || res->status == 201) {
    auto auth = parse_nest_auth_response(body);
    if (!auth) {
      oms.clear_session(epoch);
      return RefreshAnswer{std::in_place_type<std::string>, auth.error()};
    }
    const auto& cookie = jar.session;
    // Unlike at sign-in, a missing cookie is accepted here; only one that is present without the
    // prefix ends the session.
    if (cookie && !cookie->starts_with("v1.")) {
      oms.clear_session(epoch);
      return RefreshAnswer{std::in_place_type<std::string>,
                           "Refreshed engine cookie is malformed \xE2\x80\x94 please sign in again."};
    }
    std::optional<std::string> bound_url;
    // The URL is taken from the live session during the update, because `base` may be another
    // spelling of the same server and the session should be saved under its own.
    if (!oms.update(epoch, [&](OmsSession& s) {
          take_tokens(s, *auth);
          s.user = client_user_from_engine_session(auth->session);
          bound_url = s.server_url;
        })) {
      return fail(kUrlChangedText);
    }
    if (bound_url) oms.persist(*bound_url, epoch);
    return RefreshAnswer{std::move(auth->session)};
  }
  // Every other status ends the session, a 500 as much as a 401, so the text asks for a new
  // sign-in.
  oms.clear_session(epoch);
  auto err = login_error_from_json(body);
  if (err.text.empty() || err.text == "Login failed") {
    err.text = "Refresh failed (HTTP " + std::to_string(res->status) + ") \xE2\x80\x94 please sign in again.";
  }
  return RefreshAnswer{std::in_place_type<std::string>, std::move(err.text)};
}

Status logout(OmsClient& oms, const std::string& server_url) {
  auto base = validate_server_url(server_url);
  if (!base) return fail(base.error());
  // A URL other than the session's own gets nothing: signing out is local then.
  const OmsBinding bound = oms.snapshot();
  if (!is_bound_server(bound, *base)) {
    // Called without an epoch, so it clears whatever session is current. This branch also covers a
    // client that has no server bound.
    oms.clear_session();
    return {};
  }
  const auto& token = bound.session.refresh_token;
  const CookieJar& jar = bound.session.cookies;
  net::Request req;
  req.method = "POST";
  req.url = *base + "/api/v1/auth/logout";
  if (auto c = cookie_header(jar)) req.headers.push_back({"Cookie", *c});
  if (auto t = csrf_header(jar)) req.headers.push_back({"x-csrf-token", *t});
  add_json_body(req, token ? Json{{"refreshToken", *token}} : Json::object());
  // The answer's status is ignored and a failed exchange is not reported: signing out locally
  // succeeds even when the server cannot be reached.
  if (auto res = oms.http().send(req)) oms.absorb_set_cookies(bound.epoch, res->set_cookies);
  // The session this sign-out was for; one bound since then stays.
  oms.clear_session(bound.epoch);
  return {};
}

ApiResult<CallAnswer> request(OmsClient& oms, const Call& call) {
  auto p = prepare(oms, call);
  if (!p) return fail(p.error());
  // Whether this call went out with a session cookie, read from its own copy and so unaffected by
  // what the answer sets.
  const bool had_session = p->bound.jar().session.has_value();
  const std::uint64_t epoch = p->bound.epoch();
  auto res = oms.http().send(oms_request_of(*p, call.body));
  if (!res) return exchange_failed("OMS request failed (" + p->target.method + " " + p->target.path + ")", res);
  oms.absorb_set_cookies(epoch, res->set_cookies);
  // An HTTP error is still a CallAnswer with its status. A body that is not JSON appears as null,
  // so the caller cannot see its text.
  CallAnswer out{res->status, body_or_null(*res), std::nullopt};
  out.auth_error = auth_error_code(res->status, out.body);
  settle_auth_error(oms, out.auth_error, had_session, p->bound.base, epoch,
                    [](const std::string& state) { return state != "authenticated"; });
  return out;
}

ApiResult<DownloadAnswer> download(OmsClient& oms, const Call& call) {
  auto p = prepare(oms, call);
  if (!p) return fail(p.error());
  const bool had_session = p->bound.jar().session.has_value();
  const std::uint64_t epoch = p->bound.epoch();
  auto req = oms_request_of(*p, call.body);
  req.timeout = kDownloadTimeout;
  req.max_body_bytes = kMaxDownloadBytes;
  auto res = oms.http().send(req);
  if (!res) return exchange_failed("OMS download failed (" + p->target.method + " " + p->target.path + ")", res);
  oms.absorb_set_cookies(epoch, res->set_cookies);

  DownloadAnswer out;
  out.status = res->status;
  out.content_type = net::find_header(res->headers, "content-type");
  // A header value with other characters is treated as absent, so such a type cannot select the
  // JSON branch below.
  if (out.content_type && !net::is_visible_ascii(*out.content_type)) out.content_type.reset();
  if (auto cd = net::find_header(res->headers, "content-disposition"); cd && net::is_visible_ascii(*cd)) {
    out.filename = content_disposition_filename(*cd);
  }
  // Comes before the authentication check, so a download cut off partway leaves the session
  // unprobed and returns no partial bytes.
  if (res->body_error) return fail("Unable to read download body: " + *res->body_error);

  Json parsed = nullptr;
  // A 401 is parsed whatever its content type, since the code in it decides whether the session is
  // probed. If it is not JSON, no code is set and the plain HTTP error text is used.
  if (res->status == 401 || (out.content_type && out.content_type->find("json") != std::string::npos)) {
    if (auto j = parse_json(res->body)) {
      parsed = std::move(*j);
      out.auth_error = auth_error_code(res->status, parsed);
    }
  }
  const bool found_code = out.auth_error.has_value();
  settle_auth_error(oms, out.auth_error, had_session, p->bound.base, epoch,
                    [](const std::string& state) { return state == "expired" || state == "anonymous"; });

  if (out.ok()) {
    // The body is moved only now, after the JSON check above has read it.
    out.bytes = std::move(res->body);
  } else if (found_code) {
    // Two shapes are understood: {"error":"text"} and {"error":{"message":"text"}}.
    if (auto e = text_at(parsed, "error")) {
      out.error = std::move(*e);
    } else if (const Json* m = pointer(parsed, {"error", "message"}); m != nullptr && m->is_string()) {
      out.error = m->get<std::string>();
    } else {
      out.error = "Download failed.";
    }
  } else {
    // Decoding comes before the cut, so the limit of 200 applies to decoded text and not to raw
    // bytes.
    out.error = first_chars(decode_utf8_lossy(res->body), 200);
    if (out.error.empty()) out.error = "Download failed (" + std::to_string(res->status) + ")";
  }
  return out;
}

ApiResult<CallAnswer> engine_call(OmsClient& oms, const EngineCall& engine) {
  const Call& call = engine.call;
  auto base = validate_server_url(call.server_url);
  if (!base) return fail(base.error());
  auto target = target_of(*base, call.method, call.path);
  if (!target) return fail(target.error());

  const OmsBinding bound = oms.snapshot();
  net::Request req;
  req.method = target->method;
  req.url = target->url;
  const bool no_cookie = engine.auth && ascii_lower(*engine.auth) == "none";
  if (!no_cookie) {
    if (auto c = cookie_header(bound.session.cookies)) req.headers.push_back({"Cookie", *c});
  }
  // Absent or "auto" sends the server's own base as Origin, "omit" sends no such header, and any
  // other value goes out as given, in its original case.
  if (!engine.origin || ascii_lower(*engine.origin) == "auto") {
    req.headers.push_back({"Origin", *base});
  } else if (ascii_lower(*engine.origin) != "omit") {
    req.headers.push_back({"Origin", *engine.origin});
  }
  const bool omit_csrf = engine.csrf && ascii_lower(*engine.csrf) == "omit";
  if (is_mutating(target->method) && !omit_csrf) {
    if (auto t = csrf_header(bound.session.cookies)) req.headers.push_back({"x-csrf-token", *t});
  }
  add_json_body(req, call.body);

  auto res = oms.http().send(req);
  if (!res) return exchange_failed("Engine probe failed (" + target->method + " " + target->path + ")", res);
  oms.absorb_set_cookies(bound.epoch, res->set_cookies);

  std::string ct;
  // Lowered so that "Application/JSON" is recognised too. A missing or unprintable header leaves
  // it empty, which leads to the text branch.
  if (auto h = net::find_header(res->headers, "content-type"); h && net::is_visible_ascii(*h)) ct = ascii_lower(*h);
  Json value = nullptr;
  if (ct.find("json") != std::string::npos) {
    value = body_or_null(*res);
  } else {
    const std::string text = res->body_error ? std::string() : trim_white(decode_utf8_lossy(res->body));
    if (text.empty()) {
      value = nullptr;
    } else if (target->path == "/health" && ascii_lower(text) == "ok") {
      value = Json{{"status", "ok"}};
    } else if (auto parsed = parse_json(text)) {
      value = std::move(*parsed);
    } else {
      value = Json{{"raw", text}};
    }
  }
  // No authentication code is worked out here, so a 401 neither probes nor clears the session; the
  // caller sees just the status and body.
  return CallAnswer{res->status, std::move(value), std::nullopt};
}

}  // namespace qm::oms
