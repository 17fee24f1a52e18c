#pragma once
// Work a transfer would otherwise do between a caller's request and its answer, done
// instead while a transfer on the same thread waits for its peer: making the fresh
// handle the thread's next transfer starts from, and closing what its last transfer
// finished with. Each thread has a slot of its own, so what a thread makes it also
// frees; a spare handle has never run a transfer, and a retired one never runs another.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qm::net {

// Spare: a handle that tests false when empty. Retired: anything that only needs
// destroying. Both are destroyed outside the lock.
template <typename Spare, typename Retired>
class HandleStock {
 public:
  // Past max_threads slots the oldest one is dropped.
  explicit HandleStock(std::size_t max_threads) : max_threads_(max_threads) {}
  HandleStock(const HandleStock&) = delete;
  HandleStock& operator=(const HandleStock&) = delete;

  // The spare this thread made ahead, or an empty one.
  Spare take_spare() {
    const std::lock_guard lock(mutex_);
    Slot* slot = find(std::this_thread::get_id());
    return slot != nullptr ? std::exchange(slot->spare, Spare{}) : Spare{};
  }

  // Keeps what a finished transfer leaves until this thread's next wait.
  void retire(Retired retired) {
    Slot dropped;
    {
      const std::lock_guard lock(mutex_);
      Slot& slot = own_slot(dropped);
      std::swap(slot.retired, retired);
    }
  }

  // For a transfer that waits for its peer: closes what this thread's last transfer
  // left, and makes this thread's next spare with make() when it has none.
  template <typename Make>
  void while_waiting(Make&& make) {
    Retired retired;
    bool wanted = false;
    {
      const std::lock_guard lock(mutex_);
      if (Slot* slot = find(std::this_thread::get_id())) {
        retired = std::exchange(slot->retired, Retired{});
        wanted = !slot->spare;
      } else {
        wanted = true;
      }
    }
    retired = Retired{};
    if (!wanted) return;
    Spare spare = make();
    if (!spare) return;
    Slot dropped;
    const std::lock_guard lock(mutex_);
    Slot& slot = own_slot(dropped);
    // A transfer started from inside this one's callbacks may have made one meanwhile.
    if (!slot.spare) slot.spare = std::move(spare);
  }

 private:
  struct Slot {
    std::thread::id thread;
    Spare spare;
    Retired retired;
  };

  Slot* find(std::thread::id thread) {
    const auto at = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.thread == thread; });
    return at == slots_.end() ? nullptr : &*at;
  }

  // This thread's slot, made when missing; a slot it pushes out goes to `dropped`.
  Slot& own_slot(Slot& dropped) {
    const auto here = std::this_thread::get_id();
    if (Slot* slot = find(here)) return *slot;
    if (slots_.size() >= max_threads_ && !slots_.empty()) {
      dropped = std::move(slots_.front());
      slots_.erase(slots_.begin());
    }
    slots_.push_back(Slot{here, Spare{}, Retired{}});
    return slots_.back();
  }

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::vector<Slot> slots_;  // oldest first
};

}  // namespace qm::net
