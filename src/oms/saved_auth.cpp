/*
 * Turns the saved sign-in record into JSON text and reads it back strictly. Reading parses the
 * text twice: once for the value, and once to catch repeated member names, which the parsed value
 * no longer shows. Each record is then lined up as a list of members in declared order, whether it
 * came as an object or as a positional array, and typed readers copy the members out by index. The
 * first error ends the read, so a caller gets a whole record or a message.
 */
#include "saved_auth.h"

#include <set>
#include <vector>

namespace qm {
namespace {

// Keeps one stack entry per open container: a set of seen names for an object, an empty optional
// for an array. Names therefore clash only within their own object: {"a":{"a":1}} passes,
// {"a":1,"a":2} fails with "duplicate field `a`".
Status no_duplicate_members(std::string_view text) {
  std::vector<std::optional<std::set<std::string>>> stack;
  std::optional<std::string> duplicate;
  const auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: stack.emplace_back(std::set<std::string>()); break;
      case Json::parse_event_t::array_start: stack.emplace_back(std::nullopt); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case Json::parse_event_t::key:
        // insert reports false for a name already in this object's set. The parse runs on after a
        // repeat, so the last test keeps the first one for the message.
        if (!stack.empty() && stack.back() && parsed.is_string() && !stack.back()->insert(parsed.get<std::string>()).second &&
            !duplicate) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    [[maybe_unused]] const Json whole = Json::parse(text.begin(), text.end(), callback);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (duplicate) return fail("duplicate field `" + *duplicate + "`");
  return {};
}

Result<std::string> text_of(const Json& v, const char* what) {
  if (!v.is_string()) return fail(std::string("invalid type for ") + what);
  return v.get<std::string>();
}

// Null succeeds with no text, while any other non-string fails, so the caller can tell "nothing
// saved" from a wrong type.
Result<std::optional<std::string>> optional_text_of(const Json& v, const char* what) {
  if (v.is_null()) return std::optional<std::string>();
  auto t = text_of(v, what);
  if (!t) return fail(t.error());
  return std::optional<std::string>(std::move(*t));
}

Result<std::vector<std::string>> texts_of(const Json& v, const char* what) {
  if (!v.is_array()) return fail(std::string("invalid type for ") + what);
  std::vector<std::string> out;
  for (const auto& e : v) {
    if (!e.is_string()) return fail(std::string("invalid type in ") + what);
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The record's fields as a list in declared order, from either the object or the array
// form; absent fields are nullptr. `required` fields must be present.
Result<std::vector<const Json*>> fields_of(const Json& v, const std::vector<const char*>& names, std::size_t required,
                                           const char* record) {
  // The pointers lead into `v`, so `v` must outlive the list.
  std::vector<const Json*> out(names.size(), nullptr);
  if (v.is_object()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto it = v.find(names[i]);
      if (it != v.end()) out[i] = &*it;
      // Only the first `required` names are checked, so mandatory fields must stand first in
      // `names`.
      if (i < required && out[i] == nullptr) return fail(std::string("missing field `") + names[i] + "`");
    }
    return out;
  }
  if (v.is_array()) {
    // An array may leave out optional fields only from its end. With six names and four required,
    // lengths 4 to 6 pass, 3 is an invalid length and 7 has trailing elements.
    if (v.size() < required) {
      return fail("invalid length " + std::to_string(v.size()) + ", expected " + std::string(record));
    }
    if (v.size() > names.size()) return fail("trailing elements in " + std::string(record));
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = &v[i];
    return out;
  }
  return fail(std::string("invalid type, expected ") + record);
}

Result<ClientUser> user_of(const Json& v) {
  auto f = fields_of(v, {"id", "username", "displayName", "role", "accountCodes", "permissions"}, 4, "struct ClientUser");
  if (!f) return fail(f.error());
  ClientUser u;
  // Same order as the first four names above. Those four are required, so the loop can dereference
  // their pointers without a null test.
  std::string* texts[] = {&u.id, &u.username, &u.display_name, &u.role};
  for (std::size_t i = 0; i < 4; ++i) {
    auto t = text_of(*(*f)[i], "ClientUser");
    if (!t) return fail(t.error());
    *texts[i] = std::move(*t);
  }
  // An absent list stays empty, but an explicit null is refused, because texts_of accepts arrays
  // only.
  if ((*f)[4] != nullptr) {
    auto l = texts_of(*(*f)[4], "accountCodes");
    if (!l) return fail(l.error());
    u.account_codes = std::move(*l);
  }
  if ((*f)[5] != nullptr) {
    auto l = texts_of(*(*f)[5], "permissions");
    if (!l) return fail(l.error());
    u.permissions = std::move(*l);
  }
  return u;
}

// An object may omit either cookie, an array must hold both: {} gives an empty jar, [] fails with
// an invalid length of 0.
Result<CookieJar> jar_of(const Json& v) {
  auto f = fields_of(v, {"session", "csrf"}, v.is_array() ? 2 : 0, "struct CookieJar");
  if (!f) return fail(f.error());
  CookieJar jar;
  if ((*f)[0] != nullptr) {
    auto t = optional_text_of(*(*f)[0], "session");
    if (!t) return fail(t.error());
    jar.session = std::move(*t);
  }
  if ((*f)[1] != nullptr) {
    auto t = optional_text_of(*(*f)[1], "csrf");
    if (!t) return fail(t.error());
    jar.csrf = std::move(*t);
  }
  return jar;
}

}  // namespace

Result<SavedAuth> parse_saved_auth(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return fail(parsed.error());
  if (auto unique = no_duplicate_members(text); !unique) return fail(unique.error());
  // The array form needs a third element even when there is no user: [url, {}] is refused, [url,
  // {}, null] passes. As an object, server_url and cookies are enough.
  auto f = fields_of(*parsed, {"server_url", "cookies", "user", "redirect_to"}, parsed->is_array() ? 3 : 2, "struct SavedAuth");
  if (!f) return fail(f.error());
  SavedAuth saved;
  auto url = text_of(*(*f)[0], "server_url");
  if (!url) return fail(url.error());
  saved.server_url = std::move(*url);
  auto jar = jar_of(*(*f)[1]);
  if (!jar) return fail(jar.error());
  saved.cookies = std::move(*jar);
  if ((*f)[2] != nullptr && !(*f)[2]->is_null()) {
    auto user = user_of(*(*f)[2]);
    if (!user) return fail(user.error());
    saved.user = std::move(*user);
  }
  if ((*f)[3] != nullptr) {
    auto r = optional_text_of(*(*f)[3], "redirect_to");
    if (!r) return fail(r.error());
    saved.redirect_to = std::move(*r);
  }
  return saved;
}

std::string saved_auth_text(const SavedAuth& saved) {
  OrderedJson cookies = OrderedJson::object();
  // The key is written without the value, so a jar read back from this text has its csrf but no
  // session.
  cookies["session"] = nullptr;
  cookies["csrf"] = to_json(saved.cookies.csrf);
  OrderedJson out = OrderedJson::object();
  out["server_url"] = saved.server_url;
  out["cookies"] = std::move(cookies);
  out["user"] = to_json(saved.user);
  out["redirect_to"] = to_json(saved.redirect_to);
  return to_pretty(out);
}

}  // namespace qm
