#pragma once
// The slot each stream bridge keeps for its running task, and the start-and-replace
// sequence every stream start follows.
#include <mutex>
#include <optional>

#include "runtime.h"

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

// One bridge per stream kind; distinct types so the registry tells them apart.
struct SseBridge {
  TaskSlot slot;
};
struct TradingWsBridge {
  TaskSlot slot;
};
struct PmexMarketWsBridge {
  TaskSlot slot;
};

template <class Bridge>
void stop_task(Bridge& bridge) {
  bridge.slot.stop();
}

}  // namespace qm
