#include "curl_library.h"

#include <dlfcn.h>

#include <string>

namespace qm::net {
namespace {

constexpr const char* kLibcurl = "libcurl.so.4";

std::string last_dl_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

// Fills one entry; the first function missing names the failure.
template <typename F>
void look_up(void* library, const char* name, F& entry, std::string& missing) {
  if (!missing.empty()) return;
  entry = reinterpret_cast<F>(dlsym(library, name));
  if (entry == nullptr) missing = name;
}

// The table, or why there is none.
struct SetUp {
  CurlLibrary curl{};
  std::string error;
};

SetUp load_and_set_up() {
  auto loaded = load_curl_library(kLibcurl);
  if (!loaded) return {{}, loaded.error()};
  const CurlLibrary& curl = *loaded;
  if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return {{}, "cannot initialise libcurl"};
  const curl_version_info_data* info = curl.version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) return {{}, "libcurl has no TLS support"};
  return {curl, {}};
}

}  // namespace

Result<CurlLibrary> load_curl_library(const char* file) {
  // Its own symbols stay out of the global scope, so nothing loaded later binds to them.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return fail("cannot load libcurl: " + last_dl_error());
  CurlLibrary curl{};
  std::string missing;
  look_up(library, "curl_global_init", curl.global_init, missing);
  look_up(library, "curl_version_info", curl.version_info, missing);
  look_up(library, "curl_free", curl.free, missing);
  look_up(library, "curl_easy_init", curl.easy_init, missing);
  look_up(library, "curl_easy_cleanup", curl.easy_cleanup, missing);
  look_up(library, "curl_easy_setopt", curl.easy_setopt, missing);
  look_up(library, "curl_easy_getinfo", curl.easy_getinfo, missing);
  look_up(library, "curl_easy_perform", curl.easy_perform, missing);
  look_up(library, "curl_easy_strerror", curl.easy_strerror, missing);
  look_up(library, "curl_easy_option_by_id", curl.easy_option_by_id, missing);
  look_up(library, "curl_multi_init", curl.multi_init, missing);
  look_up(library, "curl_multi_cleanup", curl.multi_cleanup, missing);
  look_up(library, "curl_multi_setopt", curl.multi_setopt, missing);
  look_up(library, "curl_multi_add_handle", curl.multi_add_handle, missing);
  look_up(library, "curl_multi_remove_handle", curl.multi_remove_handle, missing);
  look_up(library, "curl_multi_poll", curl.multi_poll, missing);
  look_up(library, "curl_multi_perform", curl.multi_perform, missing);
  look_up(library, "curl_multi_info_read", curl.multi_info_read, missing);
  look_up(library, "curl_share_init", curl.share_init, missing);
  look_up(library, "curl_share_cleanup", curl.share_cleanup, missing);
  look_up(library, "curl_share_setopt", curl.share_setopt, missing);
  look_up(library, "curl_url", curl.url, missing);
  look_up(library, "curl_url_cleanup", curl.url_cleanup, missing);
  look_up(library, "curl_url_get", curl.url_get, missing);
  look_up(library, "curl_url_set", curl.url_set, missing);
  if (!missing.empty()) {
    // Nothing was made through it.
    dlclose(library);
    return fail("cannot load libcurl: " + std::string(file) + " has no " + missing);
  }
  return curl;
}

Result<const CurlLibrary*> curl_library() {
  // Set up once, by whichever thread asks first; the others wait for it. Never destroyed:
  // a handle may still be closed through it while the process's statics go.
  static const SetUp& set_up = *new SetUp(load_and_set_up());
  if (!set_up.error.empty()) return fail(set_up.error);
  return &set_up.curl;
}

}  // namespace qm::net
