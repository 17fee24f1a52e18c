/*
 * Translates between the JSON, cookies and headers exchanged with a server and the plain records
 * the client works with. A login reply goes through parse_nest_auth_response, which fills an
 * EngineSession; client_user_from_engine_session reshapes that into a ClientUser, and the to_json
 * overloads write either record out again. Reading rests on small lookup helpers that return
 * pointers into the parsed tree, or nullptr when the shape is wrong, so odd input yields defaults
 * or a failure result. Cookies take a separate path: absorb_set_cookies updates the caller's
 * CookieJar, and cookie_header and csrf_header read it back for later requests. No state is kept
 * here between calls.
 */
#include "oms_records.h"

#include <openssl/evp.h>

#include <algorithm>

#include "net/http_client.h"

namespace qm {
namespace {

// A member of an object, or nullptr (also when value is not an object).
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  // The pointer refers into value itself, so it is good only while that tree is alive and
  // unmodified.
  return it == value.end() ? nullptr : &*it;
}

// A JSON pointer walk over object members only.
const Json* at(const Json& value, std::initializer_list<const char*> keys) {
  const Json* cur = &value;
  for (const char* k : keys) {
    cur = member(*cur, k);
    // Stop before the next round dereferences cur. An empty key list never enters the loop and
    // returns value itself.
    if (cur == nullptr) return nullptr;
  }
  return cur;
}

// Borrows the string inside the tree without copying it. A number or object at the path counts as
// absent, and an empty string is returned as found, so callers that need text must test for empty
// too.
const std::string* string_at(const Json& value, std::initializer_list<const char*> keys) {
  const Json* v = at(value, keys);
  return (v != nullptr && v->is_string()) ? &v->get_ref<const std::string&>() : nullptr;
}

std::string string_or_empty(const Json& value, const char* key) {
  const Json* v = member(value, key);
  return (v != nullptr && v->is_string()) ? v->get<std::string>() : std::string();
}

// Non-string elements are dropped rather than converted, so ["A", 7, "B"] gives A and B, and
// positions may not match the source array.
std::vector<std::string> strings_of(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& e : *value) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

OrderedJson string_list(const std::vector<std::string>& list) {
  // Starting from array() makes an empty list come out as [] instead of null.
  OrderedJson out = OrderedJson::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

std::string_view trim_ascii(std::string_view s) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// An empty value or the word "deleted" in any letter case is how absorb_set_cookies recognises
// that a cookie is being cleared.
bool is_deletion(std::string_view value) { return value.empty() || ascii_lower(value) == "deleted"; }

}  // namespace

OrderedJson to_json(const ClientUser& user) {
  OrderedJson out = OrderedJson::object();
  out["id"] = user.id;
  out["username"] = user.username;
  out["displayName"] = user.display_name;
  out["role"] = user.role;
  out["accountCodes"] = string_list(user.account_codes);
  out["permissions"] = string_list(user.permissions);
  return out;
}

OrderedJson to_json(const EngineSession& s) {
  OrderedJson out = OrderedJson::object();
  out["sessionId"] = s.session_id;
  out["subject"] = s.subject;
  out["accounts"] = string_list(s.accounts);
  out["permissions"] = string_list(s.permissions);
  out["engineExpiry"] = s.expiry;
  out["username"] = s.username;
  // The key is left out when there is no user code, unlike the optional overloads below, which
  // write null.
  if (s.user_code) out["userCode"] = *s.user_code;
  return out;
}

OrderedJson to_json(const std::optional<ClientUser>& user) { return user ? to_json(*user) : OrderedJson(nullptr); }

OrderedJson to_json(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(nullptr); }

// Rebuilds the tree by recursion, one call level per level of nesting.
OrderedJson to_ordered(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      OrderedJson out = OrderedJson::object();
      for (const auto& [k, v] : value.items()) out[k] = to_ordered(v);
      return out;
    }
    case Json::value_t::array: {
      OrderedJson out = OrderedJson::array();
      for (const auto& v : value) out.push_back(to_ordered(v));
      return out;
    }
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    // Signed and unsigned integers are handled apart from floats so that large values survive: an
    // unsigned number above the int64 range would not fit the signed case, and a double would lose
    // digits.
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case Json::value_t::number_float: return value.get<double>();
    // Null lands here, as does any kind not listed above, such as binary.
    default: return nullptr;
  }
}

std::string trim_white(std::string_view text) { return std::string(trim_white_space(text)); }

std::string base64_encode(std::string_view bytes) {
  // Every started group of 3 bytes takes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL after them, which falls on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Result<std::string> validate_server_url(std::string_view text) {
  std::string url = net::normalise_typed_url(text);
  // Tested after normalising, so input that normalises to nothing gets this message and not the
  // one about the prefix.
  if (url.empty()) return fail("Server URL is required.");
  if (!net::has_http_prefix(url)) return fail("Server URL must start with http:// or https://");
  return url;
}

// Lower-cases the whole URL, path included, so the result suits comparing two addresses rather
// than sending requests.
std::string comparable_server_url(std::string_view url) { return ascii_lower(net::normalise_typed_url(url)); }

std::string request_url(std::string_view base, std::string_view path) { return net::append_path(base, path); }

// Applies the headers in order, so a later one for the same slot overrides an earlier one,
// including setting again what was just cleared. Cookies with other names leave the jar untouched.
void absorb_set_cookies(CookieJar& jar, const std::vector<std::string>& set_cookies) {
  for (const auto& raw : set_cookies) {
    if (!net::is_visible_ascii(raw)) continue;
    std::string_view pair(raw);
    // Only the text before the first ';' is read; attributes such as Path or Expires play no part.
    // Without a ';', find returns npos and substr keeps the whole text.
    pair = pair.substr(0, pair.find(';'));
    pair = trim_ascii(pair);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = trim_ascii(pair.substr(0, eq));
    // Splitting at the first '=' keeps later ones in the value: "a=b=c" has the value "b=c", which
    // matters for padded base64.
    const std::string_view value = pair.substr(eq + 1);
    std::optional<std::string>* slot = nullptr;
    // Both names feed one slot, and cookie_header sends that slot back under both, so the two
    // lists of names must be kept in step.
    if (name == "bramwel_session" || name == "lorivant_session") {
      slot = &jar.session;
    } else if (name == "bramwel_csrf" || name == "lorivant_csrf") {
      slot = &jar.csrf;
    } else {
      continue;
    }
    if (is_deletion(value)) {
      slot->reset();
    } else {
      *slot = std::string(value);
    }
  }
}

std::optional<std::string> cookie_header(const CookieJar& jar) {
  std::vector<std::string> pairs;
  if (jar.session) {
    pairs.push_back("bramwel_session=" + *jar.session);
    pairs.push_back("lorivant_session=" + *jar.session);
  }
  if (jar.csrf) {
    pairs.push_back("bramwel_csrf=" + *jar.csrf);
    pairs.push_back("lorivant_csrf=" + *jar.csrf);
  }
  if (pairs.empty()) return std::nullopt;
  std::string joined;
  for (const auto& p : pairs) {
    if (!joined.empty()) joined += "; ";
    joined += p;
  }
  // The check covers the joined text, so one unacceptable value withholds the whole header,
  // session and CSRF pairs alike.
  if (!net::is_valid_header_value(joined)) return std::nullopt;
  return joined;
}

std::optional<std::string> csrf_header(const CookieJar& jar) {
  if (!jar.csrf || !net::is_valid_header_value(*jar.csrf)) return std::nullopt;
  return jar.csrf;
}

ClientUser client_user_from_json(const Json& value) {
  ClientUser user;
  user.id = string_or_empty(value, "id");
  user.username = string_or_empty(value, "username");
  user.display_name = string_or_empty(value, "displayName");
  user.role = string_or_empty(value, "role");
  user.account_codes = strings_of(member(value, "accountCodes"));
  user.permissions = strings_of(member(value, "permissions"));
  return user;
}

// Matching ignores letter case; a missing or unknown role, including the "client" set by
// client_user_from_engine_session, goes to the dashboard.
std::string landing_path_for_role(const std::optional<std::string>& role) {
  const std::string r = role ? ascii_lower(*role) : std::string();
  if (r == "admin") return "/admin";
  if (r == "trader" || r == "dealer") return "/oms/trading";
  if (r == "mgmt" || r == "management" || r == "management_readonly") return "/oms/reports";
  return "/oms/dashboard";
}

ClientUser client_user_from_engine_session(const EngineSession& s) {
  ClientUser user;
  user.id = s.subject;
  user.username = s.username;
  // Falls back to the username only when user_code is unset; parse_nest_auth_response leaves it
  // unset for an empty code, so that case falls back as well.
  user.display_name = s.user_code.value_or(s.username);
  user.role = "client";
  user.account_codes = s.accounts;
  user.permissions = s.permissions;
  return user;
}

// Both tokens, the session and its CSRF value are required and are checked before anything is
// built. The remaining fields are optional and keep their defaults when absent or of the wrong
// type.
Result<NestAuth> parse_nest_auth_response(const Json& body) {
  const Json* data = member(body, "data");
  if (data == nullptr) return fail("NestJS response missing 'data' envelope");
  const auto non_empty = [](const std::string* s) { return s != nullptr && !s->empty(); };
  const std::string* access = string_at(*data, {"accessToken"});
  if (!non_empty(access)) return fail("NestJS response missing 'data.accessToken'");
  const std::string* refresh = string_at(*data, {"refreshToken"});
  if (!non_empty(refresh)) return fail("NestJS response missing 'data.refreshToken'");
  const Json* session = member(*data, "session");
  if (session == nullptr) return fail("NestJS response missing 'data.session'");
  const std::string* csrf = string_at(*session, {"csrf"});
  if (!non_empty(csrf)) return fail("NestJS response missing 'data.session.csrf'");

  NestAuth out;
  out.access_token = *access;
  out.refresh_token = *refresh;
  out.csrf = *csrf;
  EngineSession& es = out.session;
  es.session_id = string_or_empty(*session, "sid");
  es.subject = string_or_empty(*session, "sub");
  if (const Json* exp = member(*session, "exp")) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and reading a huge one as int64 could turn it negative. A negative or fractional expiry is
    // ignored.
    if (exp->is_number_unsigned()) {
      es.expiry = exp->get<std::uint64_t>();
    } else if (exp->is_number_integer() && exp->get<std::int64_t>() >= 0) {
      es.expiry = static_cast<std::uint64_t>(exp->get<std::int64_t>());
    }
  }
  // A session array wins even if it is empty; the list under data is consulted only when the
  // session has no array. There the entries are objects, and those without a string accountNo are
  // skipped.
  if (const Json* accounts = member(*session, "accounts"); accounts != nullptr && accounts->is_array()) {
    es.accounts = strings_of(accounts);
  } else if (const Json* list = member(*data, "accounts"); list != nullptr && list->is_array()) {
    for (const auto& e : *list) {
      if (const std::string* no = string_at(e, {"accountNo"})) es.accounts.push_back(*no);
    }
  }
  es.permissions = strings_of(member(*session, "perms"));
  if (const std::string* name = string_at(*data, {"user", "userName"})) es.username = *name;
  if (const std::string* code = string_at(*data, {"user", "userCode"}); code != nullptr && !code->empty()) {
    es.user_code = *code;
  }
  return out;
}

// Code and text are searched separately, each taking the first path that holds a string. With
// {"error": {"message": "X"}, "message": "Y"} the text is X. An empty string also ends the search,
// so it can replace the default text.
LoginError login_error_from_json(const Json& body) {
  LoginError out;
  for (const auto& path :
       {std::initializer_list<const char*>{"error", "code"}, {"error", "type"}, {"meta", "errorCode"}, {"code"}}) {
    if (const std::string* s = string_at(body, path)) {
      out.code = *s;
      break;
    }
  }
  out.text = "Login failed";
  for (const auto& path :
       {std::initializer_list<const char*>{"error", "message"}, {"meta", "error"}, {"meta", "message"}, {"message"}}) {
    if (const std::string* s = string_at(body, path)) {
      out.text = *s;
      break;
    }
  }
  return out;
}

// Decides whether a reply means the login is no longer accepted, looking at the code first, then
// the message wording, then the status. nullopt means none of them says so.
std::optional<std::string> auth_error_code(int status, const Json& body) {
  std::optional<std::string> code, message;
  if (body.is_object()) {
    for (const auto& path : {std::initializer_list<const char*>{"code"}, {"error", "code"}, {"error"}}) {
      if (const std::string* s = string_at(body, path)) {
        code = ascii_lower(*s);
        break;
      }
    }
    // An empty code counts as none, so the message branch below can supply its own default.
    if (code && code->empty()) code.reset();
    for (const auto& path : {std::initializer_list<const char*>{"error", "message"}, {"error"}}) {
      if (const std::string* s = string_at(body, path)) {
        message = ascii_lower(*s);
        break;
      }
    }
  }
  if (code && (*code == "expired" || *code == "session_expired" || *code == "authentication_required")) return code;
  if (message &&
      (message->find("session expired") != std::string::npos || message->find("authentication required") != std::string::npos)) {
    // A code the server did send is kept even if it is not one of the three above: code "E42" with
    // message "Session expired" returns "e42".
    return code ? code : std::optional<std::string>("session_expired");
  }
  if (status == 401) return "unauthorized";
  return std::nullopt;
}

std::optional<std::string> content_disposition_filename(std::string_view value) {
  // The search runs on a lowered copy, but the name is cut from the original by the same offset,
  // which keeps its letter case. This relies on ascii_lower preserving length.
  const std::string lowered = ascii_lower(value);
  const auto at_pos = lowered.find("filename=");
  if (at_pos == std::string::npos) return std::nullopt;
  // Skips the 9 characters of "filename=". From `attachment; filename="Report.csv"; size=3` this
  // leaves `"Report.csv"; size=3`, and the next steps cut at the ';' and strip the quotes to give
  // Report.csv.
  std::string_view rest = value.substr(at_pos + 9);
  rest = rest.substr(0, rest.find(';'));
  rest = trim_ascii(rest);
  while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  while (!rest.empty() && rest.front() == '\'') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '\'') rest.remove_suffix(1);
  // Trims again because removing the quotes can expose spaces that were inside them; a name of
  // only quotes and blanks ends up empty and gives nullopt.
  rest = trim_ascii(rest);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace qm
