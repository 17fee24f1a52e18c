#include "event_queue.h"

#include <glib.h>

#include <exception>

namespace qm::shell {

void EventQueue::set_drain(Drain drain) {
  std::lock_guard lock(mutex_);
  drain_ = std::move(drain);
}

void EventQueue::emit(std::string_view event, std::string payload_json) {
  auto charge = backlog_->charge(event.size() + payload_json.size());
  push(EventDelivery{std::string(event), std::move(payload_json), {}, std::move(charge)});
}

void EventQueue::emit_all(std::string_view event, std::vector<std::string> payloads_json) {
  std::vector<QueueItem> items;
  items.reserve(payloads_json.size());
  for (auto& payload : payloads_json) {
    auto charge = backlog_->charge(event.size() + payload.size());
    items.emplace_back(EventDelivery{std::string(event), std::move(payload), {}, std::move(charge)});
  }
  push_all(items);
}

bool EventQueue::has_room_or_notify(std::function<void()> ready) { return backlog_->has_room_or_notify(std::move(ready)); }

void EventQueue::emit_to(std::vector<std::string> targets, std::string_view event, std::string payload_json) {
  // No target at all would mean "everyone"; a scoped event with nobody to go to is dropped.
  if (targets.empty()) return;
  auto charge = backlog_->charge(event.size() + payload_json.size());
  push(EventDelivery{std::string(event), std::move(payload_json), std::move(targets), std::move(charge)});
}

void EventQueue::push_reply(std::uint64_t window_id, ScriptReply reply, bool ok, std::string text) {
  push(ReplyDelivery{window_id, std::move(reply), ok, std::move(text)});
}

void EventQueue::push(QueueItem item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  wake_locked();
}

void EventQueue::push_all(std::vector<QueueItem>& items) {
  if (items.empty()) return;
  std::lock_guard lock(mutex_);
  for (auto& item : items) items_.push_back(std::move(item));
  wake_locked();
}

void EventQueue::wake_locked() {
  if (scheduled_) return;
  scheduled_ = true;
  // g_idle_add_full is thread-safe and wakes the main loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, &EventQueue::on_idle, this, nullptr);
}

int EventQueue::on_idle(void* self) {
  static_cast<EventQueue*>(self)->drain_now();
  return G_SOURCE_REMOVE;
}

void EventQueue::drain_now() {
  std::deque<QueueItem> batch;
  Drain drain;
  {
    std::lock_guard lock(mutex_);
    batch.swap(items_);
    scheduled_ = false;
    drain = drain_;
  }
  if (batch.empty()) return;
  if (drain) {
    try {
      drain(std::move(batch));
    } catch (...) {
      // Nothing may escape into the main loop; what was not delivered is released below.
    }
  }
  // Without a drain the batch is released here, on the GTK thread; replies reject.
}

}  // namespace qm::shell
