/*
 * Holds events per window and sends them to the page as scripts, one batch at a time unless
 * flushed. take sorts a drained list into held events and answers, and send_held then serves the
 * windows with nothing in flight; when a page has run its batch, batch_done schedules another
 * round if more is held. An answer records how many held events stand before it, and goes out when
 * that count reaches zero. Windows share the event entries, so an event's charge lasts until the
 * last holder lets go.
 */
#include "event_batches.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "bridge_script.h"
#include "gobject_ptr.h"

namespace qm::shell {
namespace {

struct BatchDone {
  EventBatches* batches;
  std::uint64_t window_id;
  // Kept until the page has run the batch, so the backlog counts it until then.
  std::shared_ptr<const void> events;
};

}  // namespace

EventBatches::~EventBatches() {
  if (send_source_ != 0) g_source_remove(send_source_);
}

void EventBatches::take(std::deque<QueueItem>&& items) {
  // Nothing here opens or closes a window: one list serves every event.
  const std::vector<WebWindow*> windows = windows_.all();
  for (auto& item : items) {
    if (auto* event = std::get_if<EventDelivery>(&item)) {
      hold_event(*event, windows);
    } else {
      hold_or_answer(std::get<ReplyDelivery>(item));
    }
  }
  // Sent only after the whole list is sorted in, so events drained together can share a batch.
  send_held(false);
}

void EventBatches::hold_event(EventDelivery& event, const std::vector<WebWindow*>& windows) {
  // Escaped once, however many windows get it.
  std::shared_ptr<const HeldEvent> entry;
  const auto add = [&](WebWindow* w) {
    if (w == nullptr || w->is_destroyed() || !w->listens(event.event)) return;
    if (!entry) {
      std::string text;
      append_event(text, event.event, event.payload_json);
      entry = std::make_shared<const HeldEvent>(HeldEvent{std::move(text), std::move(event.charge)});
    }
    deliveries_[w->id()].held.push_back(entry);
  };
  // No targets means every window that listens; otherwise a label named twice still gets the event
  // once.
  if (event.targets.empty()) {
    for (WebWindow* window : windows) add(window);
    return;
  }
  std::set<std::string_view> seen;
  for (const auto& target : event.targets) {
    if (seen.insert(target).second) add(windows_.find(std::string_view(target)));
  }
}

void EventBatches::hold_or_answer(ReplyDelivery& reply) {
  const auto it = deliveries_.find(reply.window_id);
  // Events queued before this answer reach the window first.
  if (it != deliveries_.end() && !it->second.held.empty() && windows_.find(reply.window_id) != nullptr) {
    // With three events held, the answer is stored with after = 3. Events in flight do not count,
    // since their script has already been handed over.
    it->second.replies.push_back({it->second.held.size(), std::move(reply)});
  } else {
    reply.reply.answer(reply.ok, reply.text);
  }
}

void EventBatches::send_held(bool force) {
  Built built;
  for (auto it = deliveries_.begin(); it != deliveries_.end();) {
    auto& [id, d] = *it;
    WebWindow* w = windows_.find(id);
    if (w == nullptr || w->is_destroyed()) {
      it = deliveries_.erase(it);
      continue;
    }
    ++it;
    // A forced send can put a second batch in flight, which is why in_flight is a count and not a
    // flag.
    if (d.held.empty() || (!force && d.in_flight > 0)) continue;
    // Up to the first waiting answer, which then goes out right behind its events.
    const std::size_t cut = force || d.replies.empty() ? d.held.size() : d.replies.front().after;
    // Five held events with the first answer at 2 give a cut of 2: two events go, then the answer,
    // and the other three wait for that batch to finish. The cut is never 0, since an answer is
    // stored only behind a held event and leaves once its count is 0.
    send_batch(*w, d, cut, built);
  }
}

void EventBatches::send_batch(WebWindow& window, Delivery& delivery, std::size_t cut, Built& built) {
  const auto& [events, script] = batch_for(built, delivery.held, cut);
  delivery.held.erase(delivery.held.begin(), delivery.held.begin() + static_cast<std::ptrdiff_t>(cut));
  ++delivery.in_flight;
  webkit_web_view_evaluate_javascript(window.view(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      &EventBatches::on_batch_done, new BatchDone{this, window.id(), events});
  answer_released(delivery, cut);
}

// The returned reference points into built, so it holds only until the next batch is added.
const EventBatches::Built::value_type& EventBatches::batch_for(Built& built, const Entries& held, std::size_t cut) {
  const auto cut_at = held.begin() + static_cast<std::ptrdiff_t>(cut);
  // Entries are compared by pointer, not by text: a match needs the same events, in the same order
  // and number.
  const auto same = std::find_if(built.begin(), built.end(), [&](const auto& b) {
    return std::equal(b.first->begin(), b.first->end(), held.begin(), cut_at);
  });
  if (same != built.end()) return *same;
  auto events = std::make_shared<const Entries>(held.begin(), cut_at);
  std::size_t size = events->size();  // the commas between the texts, and one spare
  for (const auto& entry : *events) size += entry->text.size();
  std::string batch;
  batch.reserve(size);
  for (const auto& entry : *events) {
    if (!batch.empty()) batch += ',';
    batch += entry->text;
  }
  built.emplace_back(std::move(events), dispatch_script(batch));
  return built.back();
}

void EventBatches::answer_released(Delivery& delivery, std::size_t cut) {
  // After a cut of 2, counts of 2 and 5 become 0 and 3. Counts never fall along the queue, because
  // events are added only at the end of held, so looking at the front finds every answer that is
  // due.
  for (auto& waiting : delivery.replies) waiting.after -= std::min(waiting.after, cut);
  while (!delivery.replies.empty() && delivery.replies.front().after == 0) {
    auto& reply = delivery.replies.front().reply;
    reply.reply.answer(reply.ok, reply.text);
    delivery.replies.pop_front();
  }
}

void EventBatches::on_batch_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BatchDone> done(static_cast<BatchDone*>(data));
  ErrorSlot error;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
    g_object_unref(value);
  }
  // Let go even when the script failed, and in_flight falls as well; otherwise the window's later
  // events would stay held.
  done->events.reset();
  done->batches->batch_done(done->window_id);
}

void EventBatches::batch_done(std::uint64_t window_id) {
  const auto it = deliveries_.find(window_id);
  if (it == deliveries_.end()) return;
  // A round that is already scheduled serves every window, so one source is enough.
  if (--it->second.in_flight > 0 || it->second.held.empty() || send_source_ != 0) return;
  // On the next turn of the loop, so windows whose batches end together share a text.
  // At the event queue's own priority, so drawing does not keep events waiting.
  send_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* batches = static_cast<EventBatches*>(self);
        // Cleared before sending, as this source ends on return and the destructor must not remove
        // it again.
        batches->send_source_ = 0;
        batches->send_held(false);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace qm::shell
