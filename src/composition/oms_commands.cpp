#include "oms_commands.h"

#include "oms/oms_api.h"

namespace qm {
namespace {

using Body = std::function<Result<std::string>(OmsClient&, const Args&)>;

CommandSpec command(std::string name, CommandKind kind, Body body) {
  return {std::move(name), kind, [body = std::move(body)](const CommandContext& ctx, const Args& args) {
            return body(ctx.registry.state<OmsClient>(), args);
          }};
}

std::string text_of(const OrderedJson& v) { return to_compact(v); }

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

// --- session -------------------------------------------------------------------------

Result<std::string> health(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto answer = oms::health(oms, *url);
  if (!answer) return fail(answer.error());
  OrderedJson out = OrderedJson::object();
  out["ok"] = answer->ok;
  out["status"] = answer->status;
  out["environment"] = to_json(answer->environment);
  out["databaseConnected"] = nullable(answer->database_connected);
  out["liveMutationEnabled"] = nullable(answer->live_mutation_enabled);
  out["partialLoginEnabled"] = nullable(answer->partial_login_enabled);
  out["message"] = answer->message;
  return text_of(out);
}

Result<std::string> session(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto answer = oms::check_session(oms, *url);
  if (!answer) return fail(answer.error());
  OrderedJson out = OrderedJson::object();
  out["state"] = answer->state;
  out["user"] = to_json(answer->user);
  out["redirectTo"] = to_json(answer->redirect_to);
  out["error"] = to_json(answer->error);
  return text_of(out);
}

OrderedJson login_json(const oms::LoginSuccess& ok) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = true;
  out["user"] = to_json(ok.user);
  out["redirectTo"] = ok.redirect_to;
  out["error"] = nullptr;
  out["errorCode"] = nullptr;
  out["csrf"] = ok.csrf;
  const OrderedJson session = to_json(ok.session);
  out["accounts"] = session["accounts"];
  out["permissions"] = session["permissions"];
  out["sessionId"] = ok.session.session_id;
  out["subject"] = ok.session.subject;
  out["engineExpiry"] = ok.session.expiry;
  return out;
}

OrderedJson login_json(const oms::LoginFailure& failure) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = false;
  out["user"] = nullptr;
  out["redirectTo"] = nullptr;
  out["error"] = failure.error;
  out["errorCode"] = to_json(failure.code);
  return out;
}

Result<std::string> login(OmsClient& oms, const Args& args) {
  oms::LoginRequest request;
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto username = args.text("username");
  if (!username) return fail(username.error());
  auto password = args.text("password");
  if (!password) return fail(password.error());
  auto pin = args.optional_text("pin");  // accepted, not used
  if (!pin) return fail(pin.error());
  request.server_url = std::move(*url);
  request.username = std::move(*username);
  request.password = std::move(*password);
  auto answer = oms::login(oms, request);
  if (!answer) return fail(answer.error());
  return std::visit([](const auto& a) { return text_of(login_json(a)); }, *answer);
}

Result<std::string> refresh(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto answer = oms::refresh(oms, *url);
  if (!answer) return fail(answer.error());
  OrderedJson out = OrderedJson::object();
  if (const auto* session = std::get_if<EngineSession>(&*answer)) {
    out["ok"] = true;
    out["bootstrap"] = to_json(*session);
  } else {
    out["ok"] = false;
    out["error"] = std::get<std::string>(*answer);
  }
  return text_of(out);
}

Result<std::string> logout(OmsClient& oms, const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  if (auto done = oms::logout(oms, *url); !done) return fail(done.error());
  return std::string("null");
}

// --- generic request, download and the runtime-engine call ----------------------------

Result<oms::Call> call_of(const Args& args) {
  auto url = args.text("serverUrl");
  if (!url) return fail(url.error());
  auto method = args.text("method");
  if (!method) return fail(method.error());
  auto path = args.text("path");
  if (!path) return fail(path.error());
  auto body = args.optional_json("body");
  if (!body) return fail(body.error());
  return oms::Call{std::move(*url), std::move(*method), std::move(*path), std::move(*body)};
}

std::string call_json(const oms::CallAnswer& answer) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = answer.ok();
  out["status"] = answer.status;
  out["body"] = to_ordered(answer.body);
  out["authError"] = to_json(answer.auth_error);
  return text_of(out);
}

Result<std::string> request(OmsClient& oms, const Args& args) {
  auto call = call_of(args);
  if (!call) return fail(call.error());
  auto answer = oms::request(oms, *call);
  if (!answer) return fail(answer.error());
  return call_json(*answer);
}

Result<std::string> download(OmsClient& oms, const Args& args) {
  auto call = call_of(args);
  if (!call) return fail(call.error());
  auto answer = oms::download(oms, *call);
  if (!answer) return fail(answer.error());
  const bool ok = answer->ok();
  OrderedJson out = OrderedJson::object();
  out["ok"] = ok;
  out["status"] = answer->status;
  out["contentType"] = to_json(answer->content_type);
  out["filename"] = to_json(answer->filename);
  out["base64"] = ok ? OrderedJson(base64_encode(answer->bytes)) : OrderedJson(nullptr);
  out["error"] = ok ? OrderedJson(nullptr) : OrderedJson(answer->error);
  out["authError"] = to_json(answer->auth_error);
  return text_of(out);
}

Result<std::string> engine_probe(OmsClient& oms, const Args& args) {
  auto call = call_of(args);
  if (!call) return fail(call.error());
  auto auth = args.optional_text("auth");
  if (!auth) return fail(auth.error());
  auto origin = args.optional_text("origin");
  if (!origin) return fail(origin.error());
  auto csrf = args.optional_text("csrf");
  if (!csrf) return fail(csrf.error());
  auto answer = oms::engine_call(oms, {std::move(*call), std::move(*auth), std::move(*origin), std::move(*csrf)});
  if (!answer) return fail(answer.error());
  return call_json(*answer);
}

}  // namespace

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
