#pragma once
// When a window's held events may go to its page. The page's cost follows the number of
// batches it runs, so within a stream the next batch gathers for a short time after the
// last one has run. A batch that follows a quiet spell goes at once, so a lone event is
// not held; events with an answer waiting behind them go at once, so the answer is not
// held either; and a gather that already fills a batch goes at once.
#include <chrono>
#include <cstddef>

namespace qm::shell {

class BatchGather {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration kGatherTime = std::chrono::milliseconds(1);
  // Events that make a batch worth sending without waiting out the gather.
  static constexpr std::size_t kBatchEvents = 256;

  // The last batch has run in the page.
  void ran(Clock::time_point now) { last_ran_ = now; }

  // When `held` events, `answer_waiting` or not, may go; at or before now means now.
  Clock::time_point due(std::size_t held, bool answer_waiting) const {
    if (answer_waiting || held >= kBatchEvents) return Clock::time_point::min();
    return last_ran_ + kGatherTime;
  }

 private:
  // Long ago: the first batch follows a quiet spell.
  Clock::time_point last_ran_ = Clock::time_point::min() + kGatherTime;
};

}  // namespace qm::shell
