#pragma once
// What the WebSocket stream bridges publish: "WS_STATUS" messages, text frames (compact
// JSON as sent, other text wrapped) and each failure under the stream's own wording.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/json_text.h"
#include "ws_client.h"

namespace qm::net {

// {"status":…,"type":"WS_STATUS"} with the extra members beside them.
std::string ws_status_json(std::string_view status, Json extra = Json::object());

// How one stream words its messages; the page reads these fields as they stand.
struct WsStreamTexts {
  std::string_view raw_member;  // carries a text frame that is not JSON, beside "type":"raw"
  bool close_reason = false;    // the "closed" status of a close frame carries its reason
  std::string_view url_failed, connect_failed, send_failed, read_failed;  // error prefixes
  bool closed_after_read_error = false;
};

// Publishes messages of one stream, in order; text messages that arrived together come
// in one call.
using WsPublish = std::function<void(std::vector<std::string> payloads)>;

// The session callbacks that publish one stream's messages; reading waits while `sink`
// has no room for more.
WsCallbacks ws_stream_callbacks(WsPublish publish, const WsStreamTexts& texts, std::shared_ptr<EventSink> sink = nullptr);

}  // namespace qm::net
