#pragma once
// What native code needs of whoever hosts it (the windowed shell or the headless
// runner): publishing events to every window, and answering calls.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Publishes named events. Safe from any thread; events reach listeners in the order
// they were published, and after every answer sent before them.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // payload_json is one JSON value as text.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  // Several events of one name, in order, as if each were emitted; a sink may hand them
  // over together.
  virtual void emit_all(std::string_view event, std::vector<std::string> payloads_json) {
    for (auto& payload : payloads_json) emit(event, std::move(payload));
  }

  // Asked by a stream before it reads more from its peer: true when it may go on now;
  // otherwise false, and `ready` runs once, on any thread, when the events already
  // published have been taken. A sink that keeps nothing waiting always has room.
  virtual bool has_room_or_notify(std::function<void()> ready) {
    (void)ready;
    return true;
  }
};

// The way one call is answered. Implementations deliver the answer to the caller
// (on the GTK thread for windows); Responder guarantees one answer.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  virtual void resolve(std::string value_json) = 0;
  virtual void reject(std::string text) = 0;
};

// Answers a call exactly once: later answers are dropped, and a call whose responder is
// destroyed unanswered is rejected instead of leaving the page waiting.
class Responder {
 public:
  explicit Responder(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  Responder(Responder&&) = default;
  Responder& operator=(Responder&&) = default;
  ~Responder() {
    if (channel_) channel_->reject("command ended without an answer");
  }

  void resolve(std::string value_json) {
    if (auto c = std::move(channel_)) c->resolve(std::move(value_json));
  }
  void reject(std::string text) {
    if (auto c = std::move(channel_)) c->reject(std::move(text));
  }
  bool answered() const { return channel_ == nullptr; }

 private:
  std::shared_ptr<ReplyChannel> channel_;
};

}  // namespace qm
