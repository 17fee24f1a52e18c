/*
 * Checks when queued items wake the GLib main loop and in what order they are then handed over.
 * Each test installs a drain that records every batch as text, pushes items with wakes held or
 * not, runs the loop without blocking and compares the batches.
 */
#include "shell/event_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qm::shell {
namespace {

// What the drain was handed: each item as "event:payload" or "reply:window".
struct Drained {
  std::vector<std::vector<std::string>> drains;

  // Each call of the drain adds one batch, so the number of batches tells how often the queue was
  // drained. The lambda keeps a pointer to this object, which must stay alive while the queue can
  // drain.
  EventQueue::Drain drain() {
    return [this](std::deque<QueueItem>&& items) {
      std::vector<std::string> seen;
      for (const auto& item : items) {
        if (const auto* event = std::get_if<EventDelivery>(&item)) {
          seen.push_back(event->event + ":" + event->payload_json);
        } else {
          seen.push_back("reply:" + std::to_string(std::get<ReplyDelivery>(item).window_id));
        }
      }
      drains.push_back(std::move(seen));
    };
  }
};

// Runs what the main loop would run now, without waiting.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(EventQueue, HeldWakesLeaveOnlyEventsForEveryWindowWaiting) {
  struct Case {
    const char* what;
    bool held;
    std::function<void(EventQueue&)> push;
    bool wakes;
  };
  const auto emit_two = [](EventQueue& q) { q.emit_all("e", {"1", "2"}); };
  const std::vector<Case> cases = {
      {"an event, not held", false, [](EventQueue& q) { q.emit("e", "1"); }, true},
      {"an event, held", true, [](EventQueue& q) { q.emit("e", "1"); }, false},
      {"several events, held", true, emit_two, false},
      {"an event for one window, held", true, [](EventQueue& q) { q.emit_to({"main"}, "e", "1"); }, true},
      {"an answer, held", true, [](EventQueue& q) { q.push_reply(7, ScriptReply(), true, "null"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventQueue queue;
    Drained drained;
    queue.set_drain(drained.drain());
    queue.hold_wakes(c.held);
    c.push(queue);
    run_pending();
    // With wakes held, only events for every window wait; an event for a named window or an answer
    // still wakes the loop.
    EXPECT_EQ(drained.drains.size(), c.wakes ? 1u : 0u);
    // Nothing is lost either way: whatever still waits is taken by the next drain.
    queue.drain_now();
    // One batch in both cases: if the loop already drained the queue, draining it empty adds none.
    EXPECT_EQ(drained.drains.size(), 1u);
  }
}

TEST(EventQueue, WaitingEventsGoFirstWhenTheLoopWakes) {
  const std::vector<std::string> by_reply = {"e:1", "e:2", "reply:3"};
  const std::vector<std::string> by_letting_go = {"e:1", "e:2"};
  for (const bool let_go : {false, true}) {
    SCOPED_TRACE(let_go ? "letting go" : "an answer");
    EventQueue queue;
    Drained drained;
    queue.set_drain(drained.drain());
    queue.hold_wakes(true);
    queue.emit("e", "1");
    queue.emit_all("e", {"2"});
    if (let_go) {
      // Letting go must itself wake the loop for events already waiting, as nothing else is
      // pushed.
      queue.hold_wakes(false);
    } else {
      queue.push_reply(3, ScriptReply(), true, "null");
    }
    run_pending();
    ASSERT_EQ(drained.drains.size(), 1u);
    EXPECT_EQ(drained.drains[0], let_go ? by_letting_go : by_reply);
  }
}

}  // namespace
}  // namespace qm::shell
