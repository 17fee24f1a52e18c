#pragma once
// The OMS server's operations as typed calls: the session, sign-in and refresh, the
// generic request and download, and the runtime-engine call. Requests and answers are
// records; a rejection keeps the transport's error for the command to word. No argument
// parsing here.
#include <optional>
#include <string>
#include <variant>

#include "base/json_text.h"
#include "base/result.h"
#include "oms_client.h"
#include "oms_records.h"

namespace qm::oms {

struct HealthAnswer {
  bool ok = false;
  std::string status;
  std::optional<std::string> environment;
  std::optional<bool> database_connected;
  std::optional<bool> live_mutation_enabled;
  std::optional<bool> partial_login_enabled;
  std::string message;
};

struct SessionAnswer {
  std::string state;
  std::optional<ClientUser> user;
  std::optional<std::string> redirect_to;
  std::optional<std::string> error;
};

struct LoginRequest {
  std::string server_url;
  std::string username;
  std::string password;
};

struct LoginSuccess {
  ClientUser user;
  std::string redirect_to;
  std::string csrf;
  EngineSession session;
};

// A refused sign-in the page shows in its form (not a rejection).
struct LoginFailure {
  std::string error;
  std::optional<std::string> code;
};

using LoginAnswer = std::variant<LoginSuccess, LoginFailure>;

// The refreshed engine session, or the text of a refused refresh.
using RefreshAnswer = std::variant<EngineSession, std::string>;

struct Call {
  std::string server_url;
  std::string method;
  std::string path;
  std::optional<Json> body;
};

struct CallAnswer {
  int status = 0;
  Json body;
  std::optional<std::string> auth_error;
  bool ok() const { return status >= 200 && status <= 299; }
};

struct DownloadAnswer {
  int status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> filename;
  // The body on success, else the failure's text.
  std::string bytes;
  std::string error;
  std::optional<std::string> auth_error;
  bool ok() const { return status >= 200 && status <= 299; }
};

// The engine call's own header choices ("none", "omit", "auto" or a value), as given.
struct EngineCall {
  Call call;
  std::optional<std::string> auth;
  std::optional<std::string> origin;
  std::optional<std::string> csrf;
};

// A rejection: the client's text, or what it was doing when the exchange failed with
// the transport's error kept.
template <class T>
using ApiResult = Result<T, net::ClientError>;

ApiResult<HealthAnswer> health(OmsClient& oms, const std::string& server_url);
ApiResult<SessionAnswer> check_session(OmsClient& oms, const std::string& server_url);
ApiResult<LoginAnswer> login(OmsClient& oms, const LoginRequest& request);
ApiResult<RefreshAnswer> refresh(OmsClient& oms, const std::string& server_url);
Status logout(OmsClient& oms, const std::string& server_url);
ApiResult<CallAnswer> request(OmsClient& oms, const Call& call);
ApiResult<DownloadAnswer> download(OmsClient& oms, const Call& call);
// The engine's answer body is never taken as an authentication failure.
ApiResult<CallAnswer> engine_call(OmsClient& oms, const EngineCall& call);

}  // namespace qm::oms
