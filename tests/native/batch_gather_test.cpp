/*
 * Checks how long held events wait before they go out as a batch, given when the last batch ran
 * and how many events it carried. The first test gives a new gatherer one row's history, asks when
 * the held events are due and compares the wait from now. The second keeps one gatherer through
 * three runs, so state left by an earlier run would show. Times are passed in as values, so no
 * test sleeps.
 */
#include "shell/batch_gather.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::shell {
namespace {

using Clock = BatchGather::Clock;
using std::chrono::microseconds;

struct Ran {
  microseconds ago;
  std::size_t events;
};

struct Case {
  const char* name;
  std::optional<Ran> ran;  // the last batch; none: no batch has run yet
  std::size_t held;
  bool answer_waiting;
  microseconds wait;  // how long the held events wait from now; zero: they go now
};

TEST(BatchGather, HoldsEventsOnlyWhileAStreamRuns) {
  const auto gather = std::chrono::duration_cast<microseconds>(BatchGather::kGatherTime);
  const auto limit = BatchGather::kBatchEvents;
  const auto stream = BatchGather::kStreamEvents;
  const Case cases[] = {
      {"a first event goes at once", std::nullopt, 1, false, microseconds(0)},
      {"a lone event after a quiet spell goes at once", Ran{gather * 50, stream}, 1, false, microseconds(0)},
      {"an event right after a small batch goes at once", Ran{microseconds(0), stream - 1}, 1, false, microseconds(0)},
      {"an event right after a stream's batch waits out the gather", Ran{microseconds(0), stream}, 1, false, gather},
      {"the gather counts from when the last batch ran", Ran{gather / 4, stream}, 3, false, gather - gather / 4},
      {"events the gather has seen through go", Ran{gather, stream}, 5, false, microseconds(0)},
      {"an answer behind held events sends them at once", Ran{microseconds(0), stream}, 3, true, microseconds(0)},
      {"an answer behind one event sends it at once", Ran{gather / 2, limit}, 1, true, microseconds(0)},
      {"a flood that fills a batch goes at once", Ran{microseconds(0), limit}, limit, false, microseconds(0)},
      {"one event short of a batch keeps gathering", Ran{microseconds(0), limit}, limit - 1, false, gather},
  };
  const auto now = Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchGather batch;
    // The run is placed in the past by its age: with an age of gather / 4 after a stream-sized
    // batch, the due time is three quarters of a gather from now.
    if (c.ran) batch.ran(now - c.ran->ago, c.ran->events);
    const auto due = batch.due(c.held, c.answer_waiting);
    // A due time already past counts as no wait, so a row need not say how long ago it fell due.
    const auto wait = due <= now ? microseconds(0) : std::chrono::duration_cast<microseconds>(due - now);
    EXPECT_EQ(wait.count(), c.wait.count());
  }
}

TEST(BatchGather, EachRunDecidesTheNextGather) {
  const auto t0 = Clock::now();
  const auto gather = BatchGather::kGatherTime;
  BatchGather batch;
  batch.ran(t0, BatchGather::kStreamEvents);
  EXPECT_EQ(batch.due(2, false), t0 + gather);
  batch.ran(t0 + gather * 3, BatchGather::kStreamEvents + 10);
  // The newer run replaces the older one: 3 + 1 gathers after t0, not 0 + 1.
  EXPECT_EQ(batch.due(2, false), t0 + gather * 4);
  // The stream has thinned out: the next event is not held.
  batch.ran(t0 + gather * 5, 1);
  // Only an upper bound is checked, since a due time at or before the last run means the event is
  // not held.
  EXPECT_LE(batch.due(1, false), t0 + gather * 5);
}

}  // namespace
}  // namespace qm::shell
