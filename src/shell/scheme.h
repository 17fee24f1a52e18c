#pragma once
// The application's own origin, quillmoor://localhost, served from the embedded front end.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::shell {

inline constexpr const char* kAppScheme = "quillmoor";
inline constexpr std::string_view kAppOrigin = "quillmoor://localhost";
inline constexpr std::string_view kAppUrlPrefix = "quillmoor://localhost/";

// A URL of the application's origin ("quillmoor://localhost" or below it).
bool is_app_url(std::string_view uri);

// Where a web view may navigate: the application's origin and the empty documents.
bool is_allowed_navigation(std::string_view uri);

// A page URL given by the page (absolute, or relative to the origin's root), as an absolute
// URL of the application's origin; any other origin is refused.
Result<std::string> resolve_app_url(std::string_view url);

// Registers the scheme on the context (secure, CORS-enabled) and its request handler.
void register_app_scheme(WebKitWebContext* context);

}  // namespace qm::shell
