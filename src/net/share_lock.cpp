#include "share_lock.h"

namespace qm::net {
namespace {

// Some microseconds of spinning on current processors: longer than the sections, much
// shorter than a sleep and a wake.
constexpr int kSpins = 500;

void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void ShareLock::lock() noexcept {
  for (int i = 0; i < kSpins; ++i) {
    // Read before trying, so spinning waiters do not take the line from the holder.
    int expected = kFree;
    if (state_.load(std::memory_order_relaxed) == kFree &&
        state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
    relax();
  }
  // Marked as having sleepers, so the holder's unlock wakes one of them.
  while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
    state_.wait(kHeldWithSleepers, std::memory_order_relaxed);
  }
}

void ShareLock::unlock() noexcept {
  if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
}

}  // namespace qm::net
