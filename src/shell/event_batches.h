#pragma once
// Carries the event queue's events and answers into the windows' pages. Events for a
// window wait while its last batch still runs in the page, so a busy page gets fewer,
// larger batches and never more than one at a time. An answer waits for the events
// queued before it and goes out right after the batch that carries them. An event's
// share of the backlog returns once every batch that carries it has run.
#include <gio/gio.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "event_queue.h"
#include "window_registry.h"

namespace qm::shell {

class EventBatches {
 public:
  explicit EventBatches(const WindowRegistry& windows) : windows_(windows) {}
  ~EventBatches();
  EventBatches(const EventBatches&) = delete;
  EventBatches& operator=(const EventBatches&) = delete;

  // Takes what the queue drained, then sends what may go now.
  void take(std::deque<QueueItem>&& items);
  // Everything held goes now, batch in flight or not (the windows are going).
  void flush() { send_held(true); }

 private:
  struct HeldEvent {
    std::string text;
    Backlog::Charge charge;
  };
  using Entries = std::vector<std::shared_ptr<const HeldEvent>>;
  struct WaitingReply {
    std::size_t after;  // held events ahead of it
    ReplyDelivery reply;
  };
  struct Delivery {
    Entries held;
    std::deque<WaitingReply> replies;
    int in_flight = 0;
  };
  // Windows that get the same events share one script text.
  using Built = std::vector<std::pair<std::shared_ptr<const Entries>, std::string>>;

  void hold_event(EventDelivery& event, const std::vector<WebWindow*>& windows);
  void hold_or_answer(ReplyDelivery& reply);
  void send_held(bool force);
  void send_batch(WebWindow& window, Delivery& delivery, std::size_t cut, Built& built);
  static const Built::value_type& batch_for(Built& built, const Entries& held, std::size_t cut);
  static void answer_released(Delivery& delivery, std::size_t cut);
  static void on_batch_done(GObject* source, GAsyncResult* result, gpointer data);
  void batch_done(std::uint64_t window_id);

  const WindowRegistry& windows_;
  std::map<std::uint64_t, Delivery> deliveries_;  // by window id
  unsigned send_source_ = 0;
};

}  // namespace qm::shell
