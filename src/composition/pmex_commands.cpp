/*
 * Runs the PMEX commands against one shared PmexClient, which holds the gateway address and the
 * session token between calls. Health and login set the address first, and login then stores the
 * token that later commands depend on. The market stream takes its address and token from the
 * client and keeps its task in the bridge's slot. The login argument has its own parser, which
 * accepts an object or an array and reports errors as text.
 */
#include "pmex_commands.h"

#include "bridges.h"
#include "pmex/pmex_client.h"
#include "pmex_ws/pmex_market_ws.h"

namespace qm {
namespace {

// Reads an account number without losing range. The unsigned test comes first because
// is_number_integer is also true for unsigned values: 18446744073709551615 read as int64 would
// turn into -1. A value of -5 gets the "invalid value" text, while 5.0 or "5" is the wrong type.
Result<std::uint64_t> account_of(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0) return fail("invalid value: integer `" + std::to_string(i) + "`, expected u64");
    return static_cast<std::uint64_t>(i);
  }
  return fail(invalid_type(v, "u64"));
}

Result<std::string> text_of(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// Null is a valid, empty value here; anything else must be a string. The outer Result carries the
// error, the inner optional the absence.
Result<std::optional<std::string>> optional_text_of(const Json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto t = text_of(v);
  if (!t) return fail(t.error());
  return std::optional<std::string>(std::move(*t));
}

struct HealthArgs {
  std::optional<std::string> base_url;
  static auto fields() { return std::tuple{field("baseUrl", &HealthArgs::base_url)}; }
};

struct LoginArgs {
  PmexLoginRequest request;
  // The whole login record is a single argument, handed to parse_pmex_login_request instead of
  // being listed field by field.
  static auto fields() { return std::tuple{field("request", &LoginArgs::request, record_arg(&parse_pmex_login_request))}; }
};

struct RequestArgs {
  std::string method;
  std::string path;
  std::optional<Json> body;
  static auto fields() {
    return std::tuple{field("method", &RequestArgs::method), field("path", &RequestArgs::path),
                      field("body", &RequestArgs::body)};
  }
};

struct MarketArgs {
  std::vector<std::string> symbols;
  std::optional<double> interval;
  static auto fields() { return std::tuple{field("symbols", &MarketArgs::symbols), field("interval", &MarketArgs::interval)}; }
};

Result<std::string> pmex_health(const CommandContext& ctx, const HealthArgs& args) {
  auto& client = ctx.registry.state<PmexClient>();
  // The address is stored before the request, which names only a path. It is not put back if the
  // request then fails.
  if (auto stored = client.set_base_url(args.base_url); !stored) return fail(stored.error());
  auto answer = client.request("GET", "/health", std::nullopt, false);
  if (!answer) return fail(net::error_text(answer.error()));
  return pmex_response_json(*answer);
}

Result<std::string> pmex_login(const CommandContext& ctx, const LoginArgs& args) {
  const PmexLoginRequest& request = args.request;
  auto& client = ctx.registry.state<PmexClient>();
  if (auto stored = client.set_base_url(request.base_url); !stored) return fail(stored.error());
  const Json body = {{"account", request.account}, {"password", request.password}, {"server", request.server}};
  // Filled by the request and handed back with the token, so the client can tell whether the
  // address has changed since the login was sent.
  std::uint64_t epoch = 0;
  auto answer = client.request("POST", "/auth/login", body, false, &epoch);
  if (!answer) return fail(net::error_text(answer.error()));
  const Json* token = nullptr;
  if (answer->body.is_object()) {
    // Points into the answer's body, so the token has to be copied out before the erase below.
    if (const auto it = answer->body.find("token"); it != answer->body.end()) token = &*it;
  }
  // A body that is not an object, a missing key, a non-string and an empty string all end in the
  // same error, and nothing is stored.
  if (token == nullptr || !token->is_string() || token->get_ref<const std::string&>().empty()) {
    return fail("PMEX login response did not contain a session token");
  }
  // A token of a gateway the address has moved away from is never kept.
  if (!client.set_session_token(epoch, token->get<std::string>())) return fail(kPmexUrlChangedText);
  // The token stays native; the page learns only that the session exists.
  answer->body.erase("token");
  answer->body["authenticated"] = true;
  return pmex_response_json(*answer);
}

Result<std::string> pmex_request(const CommandContext& ctx, const RequestArgs& args) {
  const std::string& method = args.method;
  // Exact and case-sensitive: "PUT" and "get" are both refused before anything is sent.
  if (method != "GET" && method != "POST" && method != "PATCH" && method != "DELETE") {
    return fail("Unsupported PMEX HTTP method");
  }
  auto answer = ctx.registry.state<PmexClient>().request(method, args.path, args.body, true);
  if (!answer) return fail(net::error_text(answer.error()));
  return pmex_response_json(*answer);
}

Result<std::string> pmex_logout(const CommandContext& ctx, const Args&) {
  auto& client = ctx.registry.state<PmexClient>();
  auto token = client.session_token();
  if (!token) return fail(token.error());
  // Held back rather than returned at once, so that the local token is dropped even when the
  // gateway cannot be reached.
  std::optional<std::string> failure;
  // Without a token there is nobody to sign out at the gateway, so no request is made and the
  // command still succeeds.
  if (*token) {
    auto answer = client.request("POST", "/auth/logout", Json::object(), true);
    if (!answer) failure = net::error_text(answer.error());
  }
  // Must come after the request, which is made while the session still exists. If dropping fails
  // too, that error is the one reported.
  if (auto dropped = client.set_session_token(std::nullopt); !dropped) return fail(dropped.error());
  if (failure) return fail(*failure);
  return "null";
}

Result<std::string> pmex_market_ws_start(const CommandContext& ctx, const MarketArgs& args) {
  auto& bridge = ctx.registry.state<PmexMarketWsBridge>();
  // The old stream ends before any check, so a start that fails below, for example without a
  // session, leaves no stream running.
  stop_task(bridge);

  auto& client = ctx.registry.state<PmexClient>();
  // Address and token are taken from one binding rather than from two separate calls, so they are
  // used as a pair.
  const auto bound = client.binding();
  if (!bound.token) return fail("PMEX session is not authenticated");
  auto plan = plan_pmex_market(bound.base_url, *bound.token, args.symbols, args.interval);
  if (!plan) return fail(plan.error());
  // Planning does not receive these settings; they have to be filled in before the plan is moved
  // into the task.
  plan->connect_timeout = client.config().connect_timeout;
  plan->idle_timeout = client.config().market_idle_timeout;
  plan->ca_pem = client.config().ca_pem;
  bridge.slot.store(start_pmex_market_ws(ctx.runtime, ctx.app, std::move(*plan)));
  return "null";
}

}  // namespace

Result<PmexLoginRequest> parse_pmex_login_request(const Json& value) {
  PmexLoginRequest out;
  // The array form is positional, such as [null, 12, "p", "s"]. The length is checked first so
  // that indexes 0 to 3 exist. Three elements and five elements give different texts, and the
  // address may be null but not left out.
  if (value.is_array()) {
    if (value.size() < 4) {
      return fail("invalid length " + std::to_string(value.size()) + ", expected struct PmexLoginRequest with 4 elements");
    }
    if (value.size() > 4) return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    auto base = optional_text_of(value[0]);
    if (!base) return fail(base.error());
    auto account = account_of(value[1]);
    if (!account) return fail(account.error());
    auto password = text_of(value[2]);
    if (!password) return fail(password.error());
    auto server = text_of(value[3]);
    if (!server) return fail(server.error());
    return PmexLoginRequest{std::move(*base), *account, std::move(*password), std::move(*server)};
  }
  if (!value.is_object()) return fail(invalid_type(value, "struct PmexLoginRequest"));
  // The flags are needed because 0 and "" are accepted values and cannot mark a missing field.
  // baseUrl has none, since it may be absent.
  bool has_account = false, has_password = false, has_server = false;
  // Members in the order the object holds them; the first bad one is reported.
  for (auto it = value.begin(); it != value.end(); ++it) {
    // There is no closing else: a key outside these four is skipped without an error.
    const auto& key = it.key();
    if (key == "baseUrl") {
      auto base = optional_text_of(*it);
      if (!base) return fail(base.error());
      out.base_url = std::move(*base);
    } else if (key == "account") {
      auto account = account_of(*it);
      if (!account) return fail(account.error());
      out.account = *account;
      has_account = true;
    } else if (key == "password") {
      auto password = text_of(*it);
      if (!password) return fail(password.error());
      out.password = std::move(*password);
      has_password = true;
    } else if (key == "server") {
      auto server = text_of(*it);
      if (!server) return fail(server.error());
      out.server = std::move(*server);
      has_server = true;
    }
  }
  // Checked only after all members were read, so a bad value outranks a missing one: {"server": 1}
  // reports the type of server, not the absent account. Among missing fields, account is named
  // first.
  if (!has_account) return fail("missing field `account`");
  if (!has_password) return fail("missing field `password`");
  if (!has_server) return fail("missing field `server`");
  return out;
}

void add_pmex_commands(std::vector<CommandSpec>& table) {
  table.push_back({"pmex_health", CommandKind::async, with_args<HealthArgs>(pmex_health)});
  table.push_back({"pmex_login", CommandKind::async, with_args<LoginArgs>(pmex_login)});
  table.push_back({"pmex_request", CommandKind::async, with_args<RequestArgs>(pmex_request)});
  // Takes no arguments, so it is stored directly without with_args.
  table.push_back({"pmex_logout", CommandKind::async, pmex_logout});
  // The only entry here with a lane, that of the bridge whose slot it replaces.
  table.push_back(
      {"pmex_market_ws_start", CommandKind::async, with_args<MarketArgs>(pmex_market_ws_start), lane_of<PmexMarketWsBridge>});
}

}  // namespace qm
