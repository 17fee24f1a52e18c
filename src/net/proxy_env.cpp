/*
 * Picks the proxy for each URL scheme out of environment variables, reading them through a lookup
 * function the caller passes in; the overload without arguments passes std::getenv.
 */
#include "proxy_env.h"

#include <cstdlib>

namespace qm::net {

std::optional<std::string> ProxySettings::for_scheme(std::string_view scheme) const {
  // The comparison is exact: "HTTPS" gets no proxy, so the scheme must come in lower case.
  if (scheme == "https") return https;
  if (scheme == "http") return http;
  return std::nullopt;
}

ProxySettings proxies_from_environment(const std::function<const char*(const char*)>& getenv) {
  const auto read = [&](const char* name) -> std::optional<std::string> {
    const char* v = getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
  };
  const auto first = [&](std::initializer_list<const char*> names) -> std::optional<std::string> {
    for (const char* n : names) {
      if (auto v = read(n)) return v;
    }
    return std::nullopt;
  };
  ProxySettings out;
  const bool cgi = read("REQUEST_METHOD").has_value();
  out.http = cgi ? read("http_proxy") : first({"HTTP_PROXY", "http_proxy"});
  out.https = first({"HTTPS_PROXY", "https_proxy"});
  const auto all = first({"ALL_PROXY", "all_proxy"});
  // Only fills what is still unset: with ALL_PROXY=p and HTTPS_PROXY=q, http gets p and https
  // keeps q.
  if (!out.http) out.http = all;
  if (!out.https) out.https = all;
  out.no_proxy = first({"NO_PROXY", "no_proxy"}).value_or("");
  return out;
}

ProxySettings proxies_from_environment() {
  return proxies_from_environment([](const char* name) { return std::getenv(name); });
}

}  // namespace qm::net
