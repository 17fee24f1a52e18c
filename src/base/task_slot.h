#pragma once
// The slot each stream bridge keeps for its running task, and the start-and-replace
// sequence every stream start follows.
#include <mutex>
#include <optional>

#include "registry.h"
#include "runtime.h"
#include "serial_lane.h"

namespace qm {

class TaskSlot {
 public:
  // Takes the handle out and aborts its task without waiting for it.
  void stop();
  // Stores a freshly spawned handle, aborting whatever another start stored meanwhile.
  void store(TaskHandle handle);
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::optional<TaskHandle> handle_;
};

// One bridge per stream kind; distinct types so the registry tells them apart. The
// kind's start and stop commands run on its lane.
struct SseBridge {
  TaskSlot slot;
  SerialLane lane;
};
struct TradingWsBridge {
  TaskSlot slot;
  SerialLane lane;
};
struct PmexMarketWsBridge {
  TaskSlot slot;
  SerialLane lane;
};

template <class Bridge>
SerialLane* lane_of(const Registry& registry) {
  return &registry.state<Bridge>().lane;
}

template <class Bridge>
void stop_task(Bridge& bridge) {
  bridge.slot.stop();
}

}  // namespace qm
