#pragma once
// The slot a stream keeps for its running task: a start replaces (and aborts) whatever
// ran before.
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

}  // namespace qm
