#pragma once
// When a window's held events may go to its page. The page's cost follows the number of
// batches it runs, so within a stream the next batch gathers for a short time after the
// last one has run. Events go at once after a quiet spell or after a batch of a few events
// (no stream: a lone event, or a call and its answers, is not held), when an answer waits
// behind them (so it is not held either), and when the gather already fills a batch.
#include <chrono>
#include <cstddef>

namespace qm::shell {

class BatchGather {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration kGatherTime = std::chrono::milliseconds(1);
  // Events that make a batch worth sending without waiting out the gather.
  static constexpr std::size_t kBatchEvents = 256;
  // A batch of fewer events than this does not make a stream.
  static constexpr std::size_t kStreamEvents = 4;

  // The last batch, of `events` events, has run in the page.
  void ran(Clock::time_point now, std::size_t events) {
    last_ran_ = now;
    streaming_ = events >= kStreamEvents;
  }

  // When `held` events, `answer_waiting` or not, may go; at or before now means now.
  Clock::time_point due(std::size_t held, bool answer_waiting) const {
    if (!streaming_ || answer_waiting || held >= kBatchEvents) return Clock::time_point::min();
    return last_ran_ + kGatherTime;
  }

 private:
  bool streaming_ = false;
  // Long ago: the first batch follows a quiet spell.
  Clock::time_point last_ran_ = Clock::time_point::min() + kGatherTime;
};

}  // namespace qm::shell
