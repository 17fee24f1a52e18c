/*
 * Runs the OMS commands: a table entry fetches the shared OmsClient from the registry, hands it to
 * a plain function, and that function writes the answer as compact JSON text. The getters only
 * read the client's snapshot, while the others go through the oms:: functions. A call that gets no
 * answer makes the command fail with the error text. A refusal by the server is different: it is a
 * successful command whose JSON says ok false.
 */
#include "oms_commands.h"

#include "oms/oms_api.h"

namespace qm {
namespace {

// The lambda keeps only the function pointer and looks the client up on each call, so building the
// table needs no registered OmsClient.
CommandSpec command(std::string name, CommandKind kind, Result<std::string> (*body)(OmsClient&)) {
  return {std::move(name), kind,
          [body](const CommandContext& ctx, const Args&) { return body(ctx.registry.state<OmsClient>()); }};
}

// A command whose body takes its declared arguments A.
template <class A>
CommandSpec command(std::string name, CommandKind kind, Result<std::string> (*body)(OmsClient&, const A&)) {
  // A is deduced from the body's second parameter, so naming the function in the table also picks
  // its argument struct.
  return {std::move(name), kind,
          with_args<A>([body](const CommandContext& ctx, const A& args) { return body(ctx.registry.state<OmsClient>(), args); })};
}

// Shared by health, session, refresh and logout, which need nothing but the address.
struct ServerArgs {
  std::string server_url;
  static auto fields() { return std::tuple{field("serverUrl", &ServerArgs::server_url)}; }
};

struct LoginArgs {
  std::string server_url;
  std::string username;
  std::string password;
  std::optional<std::string> pin;  // accepted, not used
  static auto fields() {
    return std::tuple{field("serverUrl", &LoginArgs::server_url), field("username", &LoginArgs::username),
                      field("password", &LoginArgs::password), field("pin", &LoginArgs::pin)};
  }
};

// The generic request and the download.
struct CallArgs {
  std::string server_url;
  std::string method;
  std::string path;
  std::optional<Json> body;
  static auto fields() {
    return std::tuple{field("serverUrl", &CallArgs::server_url), field("method", &CallArgs::method),
                      field("path", &CallArgs::path), field("body", &CallArgs::body)};
  }
  // The values are positional and the first three are all strings, so two of them swapped would
  // still compile. The order has to follow oms::Call. EngineArgs inherits this and reuses it
  // unchanged.
  oms::Call call() const { return {server_url, method, path, body}; }
};

// The runtime-engine call: the generic call's arguments, then its header choices.
struct EngineArgs : CallArgs {
  std::optional<std::string> auth;
  std::optional<std::string> origin;
  std::optional<std::string> csrf;
  static auto fields() {
    // The member pointers of the inherited fields belong to CallArgs, so a field added there
    // reaches the engine call too.
    return std::tuple_cat(CallArgs::fields(), std::tuple{field("auth", &EngineArgs::auth), field("origin", &EngineArgs::origin),
                                                         field("csrf", &EngineArgs::csrf)});
  }
};

std::string text_of(const OrderedJson& v) { return to_compact(v); }

// Keeps "not reported" apart from "off": an empty optional becomes null, while a present false
// stays false.
OrderedJson nullable(const std::optional<bool>& b) { return b ? OrderedJson(*b) : OrderedJson(nullptr); }

// --- synchronous getters -------------------------------------------------------------

Result<std::string> saved_server(OmsClient& oms) { return text_of(to_json(oms.snapshot().session.server_url)); }

Result<std::string> access_token(OmsClient& oms) { return text_of(to_json(oms.snapshot().session.access_token)); }

Result<std::string> cached_user(OmsClient& oms) { return text_of(to_json(oms.snapshot().session.user)); }

Result<std::string> session_bootstrap(OmsClient& oms) {
  // Copies the optional out, so the value does not depend on how long the snapshot lives.
  const auto s = oms.snapshot().session.engine_session;
  // With no engine session the text is the JSON literal null, so the caller can parse the result
  // either way.
  return s ? text_of(to_json(*s)) : std::string("null");
}

// --- session -------------------------------------------------------------------------

Result<std::string> health(OmsClient& oms, const ServerArgs& args) {
  auto answer = oms::health(oms, args.server_url);
  if (!answer) return fail(net::error_text(answer.error()));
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

Result<std::string> session(OmsClient& oms, const ServerArgs& args) {
  auto answer = oms::check_session(oms, args.server_url);
  if (!answer) return fail(net::error_text(answer.error()));
  OrderedJson out = OrderedJson::object();
  out["state"] = answer->state;
  out["user"] = to_json(answer->user);
  out["redirectTo"] = to_json(answer->redirect_to);
  out["error"] = to_json(answer->error);
  return text_of(out);
}

// One of two overloads that std::visit picks between in login. Only this one writes csrf,
// accounts, permissions, sessionId, subject and engineExpiry, so a reader must test ok before
// using them.
OrderedJson login_json(const oms::LoginSuccess& ok) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = true;
  out["user"] = to_json(ok.user);
  out["redirectTo"] = ok.redirect_to;
  out["error"] = nullptr;
  out["errorCode"] = nullptr;
  out["csrf"] = ok.csrf;
  // Serialised once, then two members are lifted to the top level. The object is const, so
  // indexing cannot add a missing key: to_json must write both "accounts" and "permissions" for
  // every session.
  const OrderedJson session = to_json(ok.session);
  out["accounts"] = session["accounts"];
  out["permissions"] = session["permissions"];
  out["sessionId"] = ok.session.session_id;
  out["subject"] = ok.session.subject;
  out["engineExpiry"] = ok.session.expiry;
  return out;
}

// A refused login has five keys, with user and redirectTo present as null, so those two can be
// read in both outcomes.
OrderedJson login_json(const oms::LoginFailure& failure) {
  OrderedJson out = OrderedJson::object();
  out["ok"] = false;
  out["user"] = nullptr;
  out["redirectTo"] = nullptr;
  out["error"] = failure.error;
  out["errorCode"] = to_json(failure.code);
  return out;
}

Result<std::string> login(OmsClient& oms, const LoginArgs& args) {
  auto answer = oms::login(oms, {args.server_url, args.username, args.password});
  // There are two layers of failure: here no usable answer came back and the command fails, while
  // a refusal is a value inside the answer and goes through the visit below.
  if (!answer) return fail(net::error_text(answer.error()));
  return std::visit([](const auto& a) { return text_of(login_json(a)); }, *answer);
}

Result<std::string> refresh(OmsClient& oms, const ServerArgs& args) {
  auto answer = oms::refresh(oms, args.server_url);
  if (!answer) return fail(net::error_text(answer.error()));
  OrderedJson out = OrderedJson::object();
  // The answer holds either a new session or the refusal's text. The else branch relies on the
  // string being the only other alternative, since std::get throws on any other.
  if (const auto* session = std::get_if<EngineSession>(&*answer)) {
    out["ok"] = true;
    out["bootstrap"] = to_json(*session);
  } else {
    out["ok"] = false;
    out["error"] = std::get<std::string>(*answer);
  }
  return text_of(out);
}

Result<std::string> logout(OmsClient& oms, const ServerArgs& args) {
  // The error is passed on as it is, without net::error_text, because logout already reports text.
  if (auto done = oms::logout(oms, args.server_url); !done) return fail(done.error());
  return std::string("null");
}

// --- generic request, download and the runtime-engine call ----------------------------

std::string call_json(const oms::CallAnswer& answer) {
  // Shared by request and engine_probe, so both give the page the same four keys.
  OrderedJson out = OrderedJson::object();
  out["ok"] = answer.ok();
  out["status"] = answer.status;
  out["body"] = to_ordered(answer.body);
  out["authError"] = to_json(answer.auth_error);
  return text_of(out);
}

Result<std::string> request(OmsClient& oms, const CallArgs& args) {
  auto answer = oms::request(oms, args.call());
  if (!answer) return fail(net::error_text(answer.error()));
  return call_json(*answer);
}

Result<std::string> download(OmsClient& oms, const CallArgs& args) {
  auto answer = oms::download(oms, args.call());
  if (!answer) return fail(net::error_text(answer.error()));
  // Taken once because it decides two fields: exactly one of base64 and error is null. An empty
  // file that arrived well still gives a string for base64, so ok is the field to test, not the
  // length.
  const bool ok = answer->ok();
  OrderedJson out = OrderedJson::object();
  out["ok"] = ok;
  out["status"] = answer->status;
  out["contentType"] = to_json(answer->content_type);
  out["filename"] = to_json(answer->filename);
  // JSON text cannot carry arbitrary bytes, hence the base64 form.
  out["base64"] = ok ? OrderedJson(base64_encode(answer->bytes)) : OrderedJson(nullptr);
  out["error"] = ok ? OrderedJson(nullptr) : OrderedJson(answer->error);
  out["authError"] = to_json(answer->auth_error);
  return text_of(out);
}

Result<std::string> engine_probe(OmsClient& oms, const EngineArgs& args) {
  // The inner call comes first, followed by the three header choices in the order auth, origin,
  // csrf.
  auto answer = oms::engine_call(oms, {args.call(), args.auth, args.origin, args.csrf});
  if (!answer) return fail(net::error_text(answer.error()));
  return call_json(*answer);
}

}  // namespace

// The names are what callers use, and they do not always match the function: nest_refresh runs
// refresh. The sync entries are exactly the four that only read the snapshot; a body that calls an
// oms:: function is registered async.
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
