#pragma once
// Runs libcurl transfers on a multi handle kept for the calling thread. curl_easy_perform
// builds a multi handle of its own for every easy handle it runs (a socketpair and its
// set-up each time); a fresh easy handle per transfer then pays that on every request.
#include <curl/curl.h>

namespace qm::net {

// Runs the easy handle's transfer to its end and gives what curl_easy_perform would:
// the same polling, the same result. max_connects is the idle connections the cache
// keeps, as the handle's CURLOPT_MAXCONNECTS says. Called from inside one of libcurl's
// callbacks on this thread, it runs the transfer with curl_easy_perform instead.
CURLcode perform_transfer(CURL* easy, long max_connects);

}  // namespace qm::net
