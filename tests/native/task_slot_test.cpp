/*
 * Checks that a background task publishes nothing once it is stopped or replaced, and that it
 * counts as finished only after its captured objects are gone. The tests spawn a task on a
 * Runtime, store its handle in a bridge's slot and end it through stop_task() or by destroying the
 * runtime. Tasks publish through their CancelToken, whose refusal after a cancel is what ends the
 * flooding loop. The last test drives a token directly.
 */
#include "base/task_slot.h"
#include "composition/bridges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// Has its own lock because tasks emit from runtime threads while the test polls size().
class Recorder final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload));
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A stream that publishes as fast as it can until cancelled, then would say "closed".
TaskHandle flood(Runtime& rt, Recorder& sink, std::atomic<int>& running) {
  // Sink and counter are captured by reference and the tests declare them after the runtime, so
  // they go first: a flood must be over before its test returns.
  return rt.spawn_task([&sink, &running](std::shared_ptr<CancelToken> token) {
    ++running;
    while (token->publish(sink, "oms-sse", "{\"n\":1}")) {
    }
    // Tried after the cancel on purpose: publish must refuse this one too, or the event count
    // would rise after the stop.
    token->publish(sink, "oms-sse", R"({"status":"closed","type":"SSE_STATUS"})");
    --running;
  });
}

TEST(TaskSlot, StoppedFloodingStreamPublishesNothingMore) {
  Runtime rt(2);
  Recorder sink;
  std::atomic<int> running = 0;
  SseBridge bridge;
  bridge.slot.store(flood(rt, sink, running));
  while (sink.size() < 1000) std::this_thread::yield();
  stop_task(bridge);
  // Read directly after stop_task(), so a publish still under way when the stop returned would
  // show up as a difference after the pause.
  const auto after_stop = sink.size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink.size(), after_stop);
  EXPECT_FALSE(bridge.slot.running());
  stop_task(bridge);  // second stop: empty slot, no effect
}

TEST(TaskSlot, OverlappingStartsLeaveExactlyTheLastStored) {
  Runtime rt(2);
  Recorder sink;
  std::atomic<int> running = 0;
  TradingWsBridge bridge;
  std::vector<std::thread> starters;
  for (int i = 0; i < 8; ++i) {
    // Two threads may both stop an empty slot and then both store. The second store must then
    // cancel the task put there by the first, or two floods would go on running.
    starters.emplace_back([&] {
      stop_task(bridge);
      bridge.slot.store(flood(rt, sink, running));
    });
  }
  for (auto& t : starters) t.join();
  // One deadline serves both waits, so together they take at most about five seconds.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (running.load() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(running.load(), 1);
  EXPECT_TRUE(bridge.slot.running());
  stop_task(bridge);
  while (running.load() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(running.load(), 0);
}

TEST(TaskSlot, FinishedTaskStaysUntilTakenAndCancelsHarmlessly) {
  Runtime rt(1);
  Recorder sink;
  PmexMarketWsBridge bridge;
  bridge.slot.store(rt.spawn_task([&sink](std::shared_ptr<CancelToken> token) {
    token->publish(sink, "pmex-market", R"({"status":"closed","type":"WS_STATUS"})");
  }));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (bridge.slot.running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(bridge.slot.running());
  // Cancelling a task that already ended must neither fail nor add an event: the count stays at
  // the one "closed".
  stop_task(bridge);
  EXPECT_EQ(sink.size(), 1u);
}

// Something whose release takes a while, as closing a client's connections does.
struct SlowRelease {
  std::atomic<bool>& released;
  ~SlowRelease() {
    // The delay widens the gap between the task's return and the end of the release, so a slot
    // that reported the end too early would be caught.
    std::this_thread::sleep_for(50ms);
    released = true;
  }
};

TEST(TaskSlot, ATaskIsFinishedOnlyOnceWhatItHeldIsReleased) {
  Runtime rt(2);
  std::atomic<bool> released = false;
  SseBridge bridge;
  // The body is empty; the object lives in the lambda's capture and is released when the lambda
  // itself is destroyed.
  bridge.slot.store(rt.spawn_task([held = std::make_shared<SlowRelease>(released)](std::shared_ptr<CancelToken>) {}));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (bridge.slot.running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_FALSE(bridge.slot.running());
  EXPECT_TRUE(released);
}

TEST(TaskSlot, AnEndingRuntimeStopsItsTasksAndWaitsForWhatTheyHeld) {
  // Declared outside the block because the release writes to it while the runtime is being
  // destroyed.
  std::atomic<bool> released = false;
  {
    Runtime rt(2);
    rt.spawn_task([held = std::make_shared<SlowRelease>(released)](std::shared_ptr<CancelToken> token) {
      while (!token->cancelled()) std::this_thread::sleep_for(1ms);
    });
    // Gives the task time to start, so the runtime ends while the loop is waiting for its cancel.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(released);
}

TEST(CancelToken, CallbacksRunOnceOnCancelOrAtOnceAfter) {
  CancelToken token;
  int calls = 0;
  const auto id = token.on_cancel([&] { ++calls; });
  token.on_cancel([&] { calls += 10; });
  // Counting through: the forgotten callback adds nothing, the second adds 10 once despite two
  // cancels, and the one registered after the cancel runs at once and brings the total to 110.
  token.forget(id);
  token.cancel();
  token.cancel();
  EXPECT_EQ(calls, 10);
  token.on_cancel([&] { calls += 100; });
  EXPECT_EQ(calls, 110);
}

}  // namespace
}  // namespace qm
