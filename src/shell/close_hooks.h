#pragma once
// Runs the pages' save hook before their windows go, then waits: for every hook's answer
// or at most a time-out, then a short pause for the hooks' late calls, then `done`.
// Each closing is held here until it ends; an answer that comes after its closing ended
// finds nothing and is dropped.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qm::shell {

struct CloseTiming {
  unsigned hook_timeout_ms;
  unsigned settle_after_answers_ms;  // every hook answered
  unsigned settle_after_timeout_ms;  // 0: done at once
};

class CloseHooks {
 public:
  CloseHooks() = default;
  ~CloseHooks();
  CloseHooks(const CloseHooks&) = delete;
  CloseHooks& operator=(const CloseHooks&) = delete;

  // `settling` runs when the waiting for answers ends, `done` when the pause has passed.
  void run(const std::vector<WebKitWebView*>& views, CloseTiming timing, std::function<void()> done,
           std::function<void()> settling = {});

 private:
  struct Closing {
    CloseHooks* owner = nullptr;
    std::uint64_t id = 0;
    CloseTiming timing{};
    std::size_t unanswered = 0;
    bool waiting = true;
    unsigned source = 0;  // the time-out while waiting, then the pause
    std::function<void()> settling;
    std::function<void()> done;
  };
  struct HookCall {
    CloseHooks* owner;
    std::uint64_t closing;
  };

  static void on_hook_answered(GObject* source, GAsyncResult* result, gpointer data);
  void answered(std::uint64_t id);
  void stop_waiting(Closing& closing, unsigned settle_ms);
  void finish(std::uint64_t id);

  std::map<std::uint64_t, Closing> closings_;
  std::uint64_t next_id_ = 0;
};

}  // namespace qm::shell
