#include "shell/batch_gather.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::shell {
namespace {

using Clock = BatchGather::Clock;
using std::chrono::microseconds;

struct Case {
  const char* name;
  std::optional<microseconds> ran_ago;  // none: no batch has run yet
  std::size_t held;
  bool answer_waiting;
  microseconds wait;  // how long the held events wait from now; zero: they go now
};

TEST(BatchGather, HoldsEventsOnlyWhileAStreamRuns) {
  const auto gather = std::chrono::duration_cast<microseconds>(BatchGather::kGatherTime);
  const auto limit = BatchGather::kBatchEvents;
  const Case cases[] = {
      {"a first event goes at once", std::nullopt, 1, false, microseconds(0)},
      {"a lone event after a quiet spell goes at once", gather * 50, 1, false, microseconds(0)},
      {"an event right after a batch waits out the gather", microseconds(0), 1, false, gather},
      {"the gather counts from when the last batch ran", gather / 4, 3, false, gather - gather / 4},
      {"events the gather has seen through go", gather, 5, false, microseconds(0)},
      {"an answer behind held events sends them at once", microseconds(0), 3, true, microseconds(0)},
      {"an answer behind one event sends it at once", gather / 2, 1, true, microseconds(0)},
      {"a flood that fills a batch goes at once", microseconds(0), limit, false, microseconds(0)},
      {"one event short of a batch keeps gathering", microseconds(0), limit - 1, false, gather},
  };
  const auto now = Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchGather batch;
    if (c.ran_ago) batch.ran(now - *c.ran_ago);
    const auto due = batch.due(c.held, c.answer_waiting);
    const auto wait = due <= now ? microseconds(0) : std::chrono::duration_cast<microseconds>(due - now);
    EXPECT_EQ(wait.count(), c.wait.count());
  }
}

TEST(BatchGather, EachRunStartsTheNextGather) {
  const auto t0 = Clock::now();
  BatchGather batch;
  batch.ran(t0);
  EXPECT_EQ(batch.due(2, false), t0 + BatchGather::kGatherTime);
  const auto t1 = t0 + BatchGather::kGatherTime * 3;
  batch.ran(t1);
  EXPECT_EQ(batch.due(2, false), t1 + BatchGather::kGatherTime);
}

}  // namespace
}  // namespace qm::shell
