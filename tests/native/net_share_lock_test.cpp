// The lock of the client's shared caches: sections stay apart under contention, and a
// waiter that went to sleep is always woken (a lost wake-up hangs the test).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/share_lock.h"

namespace qm::net {
namespace {

TEST(HttpShareLock, KeepsSectionsApartAndWakesEverySleeper) {
  struct Case {
    const char* name;
    int threads;
    int rounds;
    // Every this many rounds a holder stays well past the waiters' spinning, so they sleep.
    int long_hold_every;
  };
  const Case cases[] = {
      {"short sections only", 8, 50000, 0},
      {"some sections outlast the spinning", 8, 4000, 50},
      {"two threads taking turns", 2, 5000, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShareLock lock;
    long counter = 0;  // plain on purpose: only the lock keeps the increments apart
    int inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < c.rounds; ++i) {
          std::lock_guard guard(lock);
          if (++inside != 1) overlapped = true;
          ++counter;
          if (c.long_hold_every > 0 && i % c.long_hold_every == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          --inside;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, static_cast<long>(c.threads) * c.rounds);
  }
}

}  // namespace
}  // namespace qm::net
