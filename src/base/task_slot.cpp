/*
 * Swaps the slot's handle under the lock but aborts the old task after releasing it, so cancel
 * callbacks that come back to this slot cannot deadlock.
 */
#include "task_slot.h"

namespace qm {

void TaskSlot::stop() {
  std::optional<TaskHandle> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(handle_);
  }
  if (taken) taken->abort();
}

void TaskSlot::store(TaskHandle handle) {
  std::optional<TaskHandle> previous;
  {
    std::lock_guard lock(mutex_);
    previous.swap(handle_);
    handle_ = std::move(handle);
  }
  if (previous) previous->abort();
}

bool TaskSlot::running() const {
  std::lock_guard lock(mutex_);
  return handle_ && !handle_->finished();
}

}  // namespace qm
