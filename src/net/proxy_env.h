#pragma once
// Proxies come from the environment only, never from system settings. libcurl ignores
// upper-case HTTP_PROXY on its own, so the choice is made here and handed to curl.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::net {

struct ProxySettings {
  std::optional<std::string> http;   // proxy for http:// URLs
  std::optional<std::string> https;  // proxy for https:// URLs
  std::string no_proxy;              // curl's NOPROXY list, empty for none

  // The proxy for a URL's scheme ("http" or "https"), if any.
  std::optional<std::string> for_scheme(std::string_view scheme) const;
};

// Reads HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY and their lower-case forms through
// getenv (empty values count as unset; upper case wins). HTTP_PROXY is ignored when
// REQUEST_METHOD is set: under CGI a request's "Proxy:" header arrives as HTTP_PROXY.
ProxySettings proxies_from_environment(const std::function<const char*(const char*)>& getenv);
ProxySettings proxies_from_environment();

}  // namespace qm::net
