#include "serial_lane.h"

namespace qm {

void SerialLane::post(Runtime& runtime, std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
    if (queue_->draining) return;
    queue_->draining = true;
  }
  runtime.spawn_control([queue = queue_] { drain(queue); });
}

void SerialLane::drain(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->jobs.empty()) {
        queue->draining = false;
        return;
      }
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job answers for itself; the lane goes on with the next one.
    }
  }
}

}  // namespace qm
