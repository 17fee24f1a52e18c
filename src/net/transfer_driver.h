#pragma once
// Runs one client's libcurl transfers on multi handles that client keeps, one transfer
// at a time on each. A multi handle's own connection cache then holds only that client's
// kept-alive connections: libcurl matches a cached connection to a new transfer without
// looking at the roots a TLS context callback installed, so a cache shared with another
// client (other roots) could hand it a connection verified against roots it never trusted.
// curl_easy_perform would instead build a multi handle (a socketpair and its set-up) for
// every fresh easy handle, and keep none of its connections once that handle is gone.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "curl_library.h"

namespace qm::net {

class TransferDriver {
 public:
  // At most max_idle multi handles are kept between transfers (past that the least
  // recently used is closed), each keeping at most one idle connection: max_idle idle
  // connections for the client in all.
  explicit TransferDriver(std::size_t max_idle);
  ~TransferDriver();
  TransferDriver(const TransferDriver&) = delete;
  TransferDriver& operator=(const TransferDriver&) = delete;

  // Runs the easy handle's transfer to its end and gives what curl_easy_perform would:
  // the same polling, the same result. destination names where it connects (scheme,
  // host and port): a handle whose last transfer went there is taken first (the calling
  // thread's own before another's), so its kept-alive connection serves this one. Safe
  // from any thread, and from inside one of another transfer's callbacks. while_waiting
  // runs once, on this thread, when the transfer first has to wait for its peer.
  CURLcode perform(const CurlLibrary& curl, CURL* easy, std::string_view destination,
                   const std::function<void()>& while_waiting = {});

 private:
  struct Kept;
  Kept take(const CurlLibrary& curl, std::string_view destination);
  void give_back(Kept kept);

  const std::size_t max_idle_;
  std::mutex mutex_;
  std::vector<Kept> idle_;  // least recently used first
};

}  // namespace qm::net
