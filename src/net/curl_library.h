#pragma once
// libcurl, loaded when the first transfer needs it rather than with the program: it and
// the libraries it pulls in (TLS, directory and login libraries of their own) then cost a
// session that makes no HTTP request neither start-up time nor memory. Every call into it
// goes through this table, typed by curl's own header.
#include <curl/curl.h>

#include "base/result.h"

namespace qm::net {

struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_version_info) version_info;
  decltype(&curl_free) free;

  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_option_by_id) easy_option_by_id;

  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_setopt) multi_setopt;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;

  decltype(&curl_share_init) share_init;
  decltype(&curl_share_cleanup) share_cleanup;
  decltype(&curl_share_setopt) share_setopt;

  decltype(&curl_url) url;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_set) url_set;
};

// The process's libcurl, loaded and set up (curl_global_init, TLS support checked) by the
// first call from any thread; every later call gives the same table, or the same error.
Result<const CurlLibrary*> curl_library();

// Loads the named library and looks up every function, without setting it up. A library
// that has them all stays loaded: handles made through it may live until the process ends.
Result<CurlLibrary> load_curl_library(const char* file);

}  // namespace qm::net
