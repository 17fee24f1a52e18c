/*
 * Turns the events of one WebSocket session into JSON payloads for a single publish function.
 * Status changes and failures go out as payload lists of one, while a batch of text frames is
 * rewritten in place and published in one call. A sink, when given, decides whether the session
 * reads on.
 */
#include "ws_stream.h"

#include "base/json_canonical.h"

namespace qm::net {

// The fixed members are written last, so they replace any of the same name in `extra`.
std::string ws_status_json(std::string_view status, Json extra) {
  extra["type"] = "WS_STATUS";
  extra["status"] = status;
  return to_compact(extra);
}

WsCallbacks ws_stream_callbacks(WsPublish publish_all, const WsStreamTexts& texts, std::shared_ptr<EventSink> sink) {
  WsCallbacks callbacks;
  if (sink) {
    callbacks.has_room_or_notify = [sink](std::function<void()> ready) { return sink->has_room_or_notify(std::move(ready)); };
  }
  const auto publish = [publish_all](std::string payload) {
    std::vector<std::string> one;
    one.push_back(std::move(payload));
    publish_all(std::move(one));
  };
  const auto message = [raw = std::string(texts.raw_member)](std::string& text) {
    // A frame `hi` with raw_member "text" goes out as {"text":"hi","type":"raw"}.
    if (!make_compact_json(text)) text = to_compact(Json{{"type", "raw"}, {raw, std::move(text)}});
  };
  callbacks.on_open = [publish] { publish(ws_status_json("open")); };
  callbacks.on_texts = [publish_all, message](std::vector<std::string> texts) {
    for (auto& text : texts) message(text);
    publish_all(std::move(texts));
  };
  callbacks.on_close_frame = [publish, with_reason = texts.close_reason](std::string reason) {
    publish(with_reason ? ws_status_json("closed", {{"reason", std::move(reason)}}) : ws_status_json("closed"));
  };
  callbacks.on_end = [publish] { publish(ws_status_json("closed")); };
  // The copied `texts` still holds string views, so the prefix strings must outlive the callbacks.
  callbacks.on_error = [publish, texts](Error failure) {
    const auto error = [&](std::string_view prefix) {
      publish(ws_status_json("error", {{"error", std::string(prefix) + failure.text}}));
    };
    switch (failure.step) {
      case Step::build: error(texts.url_failed); break;
      case Step::send: error(texts.send_failed); break;
      case Step::receive:
        error(texts.read_failed);
        if (texts.closed_after_read_error) publish(ws_status_json("closed"));
        break;
      default: error(texts.connect_failed); break;
    }
  };
  return callbacks;
}

}  // namespace qm::net
