/*
 * Answers WebKit's requests for the application's scheme from the embedded assets and decides
 * which URLs belong to the application. The request handler, the navigation check and
 * resolve_app_url share one test, is_app_url, so a change there moves all three. A context must
 * pass through register_app_scheme before it can load these pages.
 */
#include "scheme.h"

#include <gio/gio.h>

#include "context/app_context.h"
#include "gobject_ptr.h"

namespace qm::shell {
namespace {

bool starts_with_empty_document(std::string_view uri, std::string_view doc) {
  if (!uri.starts_with(doc)) return false;
  // "about:blank#top" passes, "about:blankx" does not.
  return uri.size() == doc.size() || uri[doc.size()] == '?' || uri[doc.size()] == '#';
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_app_url(uri)) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "only quillmoor://localhost is served");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(path != nullptr && *path != '\0' ? path : "/");
  if (!asset) {
    finish_with_error(request, G_IO_ERROR_FAILED, asset.error());
    return;
  }
  // Read before the bytes are moved away; afterwards the length would be lost.
  const gsize size = asset->bytes.size();
  // The buffer is handed over without a copy. GBytes deletes the string when its last reference
  // goes; the stream holds the bytes and the response holds the stream, so the local references
  // may end with this function.
  auto* owned = new std::string(std::move(asset->bytes));
  auto bytes = Ref<GBytes, g_bytes_unref>::adopt(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

bool is_app_url(std::string_view uri) { return uri == kAppOrigin || uri.starts_with(kAppUrlPrefix); }

bool is_allowed_navigation(std::string_view uri) {
  return is_app_url(uri) || starts_with_empty_document(uri, "about:blank") || starts_with_empty_document(uri, "about:srcdoc");
}

Result<std::string> resolve_app_url(std::string_view url) {
  if (url.empty()) return std::string(kAppUrlPrefix) + "index.html";
  if (url.size() > 8192) return fail("the window URL is too long");
  const std::string base = std::string(kAppUrlPrefix) + "index.html";
  ErrorSlot error;
  GChars resolved(g_uri_resolve_relative(base.c_str(), std::string(url).c_str(), G_URI_FLAGS_NONE, error.out()));
  if (!resolved) return fail(std::string("invalid window URL: ") + error.message());
  std::string out = resolved.get();
  if (!is_app_url(out)) return fail("a window may only show the application's own pages, not " + std::string(url));
  return out;
}

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace qm::shell
