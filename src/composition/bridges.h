#pragma once
// The program's stream bridges: each keeps the slot of its running task and the lane its
// start and stop commands run on.
#include "base/registry.h"
#include "base/serial_lane.h"
#include "base/task_slot.h"

namespace qm {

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
