#pragma once
// The records of the OMS session and the pure rules that read them out of server
// answers. No I/O here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "base/result.h"
#include "base/unicode.h"
#include "net/url.h"

namespace qm {

struct CookieJar {
  std::optional<std::string> session;
  std::optional<std::string> csrf;
  bool operator==(const CookieJar&) const = default;
};

struct ClientUser {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
  std::vector<std::string> account_codes;
  std::vector<std::string> permissions;
  bool operator==(const ClientUser&) const = default;
};

struct EngineSession {
  std::string session_id;
  std::string subject;
  std::vector<std::string> accounts;
  std::vector<std::string> permissions;
  std::uint64_t expiry = 0;
  std::string username;
  std::optional<std::string> user_code;
  bool operator==(const EngineSession&) const = default;
};

// What a sign-in or refresh answer yields.
struct NestAuth {
  EngineSession session;
  std::string access_token;
  std::string refresh_token;
  std::string csrf;
};

OrderedJson to_json(const ClientUser& user);
OrderedJson to_json(const EngineSession& session);
OrderedJson to_json(const std::optional<ClientUser>& user);
OrderedJson to_json(const std::optional<std::string>& text);

// A passed-through value keeps its (sorted) member order inside an ordered record.
OrderedJson to_ordered(const Json& value);

// --- text helpers -----------------------------------------------------------------
// Unicode White_Space removed at both ends of UTF-8 text.
std::string trim_white(std::string_view text);
std::string base64_encode(std::string_view bytes);

// --- server URL -------------------------------------------------------------------
inline constexpr const char* kUrlChangedText = "OMS server URL changed. Please sign in again with the new URL.";

// Trimmed, without trailing "/", beginning with "http://" or "https://".
Result<std::string> validate_server_url(std::string_view text);
// The form two bound URLs are compared in: trimmed, no trailing "/", ASCII lower case.
std::string comparable_server_url(std::string_view url);
using net::without_trailing_slashes;

// base + path as one request URL. The path goes out as given, except that bytes a URL
// cannot carry raw (controls, space, non-ASCII, quotes, angle brackets, braces,
// backslash, back-tick) are percent-encoded and a "#fragment" is not sent.
std::string request_url(std::string_view base, std::string_view path);

// --- cookies ----------------------------------------------------------------------
// Applies one answer's Set-Cookie values, in order, to the jar.
void absorb_set_cookies(CookieJar& jar, const std::vector<std::string>& set_cookies);
std::optional<std::string> cookie_header(const CookieJar& jar);
std::optional<std::string> csrf_header(const CookieJar& jar);

// --- users, landing paths, sign-in answers -----------------------------------------
ClientUser client_user_from_json(const Json& value);
std::string landing_path_for_role(const std::optional<std::string>& role);
ClientUser client_user_from_engine_session(const EngineSession& session);
Result<NestAuth> parse_nest_auth_response(const Json& body);

struct LoginError {
  std::string text;
  std::optional<std::string> code;
};
LoginError login_error_from_json(const Json& body);

// --- authentication failures and downloads ----------------------------------------
std::optional<std::string> auth_error_code(int status, const Json& body);
std::optional<std::string> content_disposition_filename(std::string_view value);

}  // namespace qm
