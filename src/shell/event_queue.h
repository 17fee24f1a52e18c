#pragma once
// The one FIFO between every thread and the windows: published events and the answers
// of page calls. Pushing is thread-safe; a single idle source on the GTK main loop drains
// it, so events reach windows in publication order and an answer sent after an event
// arrives after it.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/backlog.h"
#include "base/host.h"
#include "script_reply.h"

namespace qm::shell {

struct EventDelivery {
  std::string event;
  std::string payload_json;
  // Empty: every window that listens to the event. Otherwise only these windows, and
  // each only when it listens.
  std::vector<std::string> targets;
  // Held until every window that gets the event has taken it.
  Backlog::Charge charge;
};

struct ReplyDelivery {
  std::uint64_t window_id = 0;  // the window that made the call
  ScriptReply reply;
  bool ok = false;
  std::string text;  // the value's JSON text, or the rejection text
};

using QueueItem = std::variant<EventDelivery, ReplyDelivery>;

class EventQueue final : public EventSink {
 public:
  using Drain = std::function<void(std::deque<QueueItem>&&)>;

  // Event text that may wait for the pages before streams stop reading their peers.
  static constexpr std::size_t kBacklogBytes = 4u << 20;

  explicit EventQueue(std::size_t backlog_bytes = kBacklogBytes) : backlog_(Backlog::create(backlog_bytes)) {}

  // Set once on the GTK thread before any window exists.
  void set_drain(Drain drain);

  void emit(std::string_view event, std::string payload_json) override;
  // One hand-over and at most one wake of the main loop for the lot.
  void emit_all(std::string_view event, std::vector<std::string> payloads_json) override;
  bool has_room_or_notify(std::function<void()> ready) override;
  const Backlog& backlog() const { return *backlog_; }
  void emit_to(std::vector<std::string> targets, std::string_view event, std::string payload_json);
  void push_reply(std::uint64_t window_id, ScriptReply reply, bool ok, std::string text);

  // Runs the drain now (GTK thread only), e.g. before the process exits.
  void drain_now();

 private:
  void push(QueueItem item);
  void push_all(std::vector<QueueItem>& items);
  void wake_locked();
  static int on_idle(void* self);

  std::shared_ptr<Backlog> backlog_;
  std::mutex mutex_;
  std::deque<QueueItem> items_;
  bool scheduled_ = false;
  Drain drain_;
};

// Answers one page call through the queue, from whichever thread the command ends on.
class QueuedReply final : public ReplyChannel {
 public:
  QueuedReply(std::shared_ptr<EventQueue> queue, std::uint64_t window_id, ScriptReply reply)
      : queue_(std::move(queue)), window_id_(window_id), reply_(std::move(reply)) {}
  ~QueuedReply() override {
    // Responder always answers first; this only guards against a channel used without one.
    if (reply_) queue_->push_reply(window_id_, std::move(reply_), false, "command ended without an answer");
  }
  void resolve(std::string value_json) override {
    queue_->push_reply(window_id_, std::move(reply_), true, std::move(value_json));
  }
  void reject(std::string text) override { queue_->push_reply(window_id_, std::move(reply_), false, std::move(text)); }

 private:
  std::shared_ptr<EventQueue> queue_;
  std::uint64_t window_id_;
  ScriptReply reply_;
};

}  // namespace qm::shell
