#pragma once
// The lock of one kind of data that transfers share (kept-alive connections, resolved
// names, TLS sessions). libcurl holds it for a microsecond or two at a time, several
// times per transfer, from every thread that sends. A waiter spins a little before it
// sleeps: going to sleep and being woken again costs tens of microseconds, many times
// the section it waits for, and with several requests in flight that wait is most of
// what sharing the cache costs.
#include <atomic>

namespace qm::net {

class ShareLock {
 public:
  ShareLock() = default;
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;

  void lock() noexcept;
  void unlock() noexcept;

 private:
  enum : int { kFree = 0, kHeld = 1, kHeldWithSleepers = 2 };
  std::atomic<int> state_{kFree};
};

}  // namespace qm::net
