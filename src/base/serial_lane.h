#pragma once
// Runs jobs one at a time in the order they were posted, on the run time's control
// pool, so they never wait behind calls stalled at a peer. A stream's start and stop
// commands share one lane, so they take effect in the order the page sent them and a
// stop answers only after the stop before it.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime.h"

namespace qm {

class SerialLane {
 public:
  void post(Runtime& runtime, std::function<void()> job);

 private:
  // Shared with the draining job, so a lane dropped while its last job ends stays valid.
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool draining = false;
  };
  static void drain(const std::shared_ptr<Queue>& queue);

  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace qm
