/*
 * Turns one long HTTP response into messages for an event sink. The body passes through SseFramer,
 * which decodes it and cuts it into blocks; sse_block_data extracts each block's data, and
 * block_message makes that a JSON payload. start_sse_stream drives this from the request
 * callbacks, which record what happened in locals. Once send returns, those locals decide the
 * final status message.
 */
#include "sse_stream.h"

#include "base/json_canonical.h"
#include "base/json_text.h"
#include "net/url.h"

namespace qm {
namespace {

std::string status_json(std::string_view status) {
  Json j = {{"type", "SSE_STATUS"}, {"status", status}};
  return to_compact(j);
}

// httpStatus is present when a server answered with a refusal, and absent for connection failures
// and oversized blocks.
std::string error_json(const std::string& error, std::optional<int> http_status = std::nullopt) {
  Json j = {{"type", "SSE_STATUS"}, {"status", "error"}, {"error", error}};
  if (http_status) j["httpStatus"] = *http_status;
  return to_compact(j);
}

// What one block publishes, if anything.
std::optional<std::string> block_message(std::string_view block) {
  // A block without data lines publishes nothing. Text that make_compact_json does not accept is
  // wrapped, so the sink still receives JSON.
  auto data = sse_block_data(block);
  if (!data) return std::nullopt;
  if (make_compact_json(*data)) return std::move(*data);
  return to_compact(Json{{"type", "SSE_RAW"}, {"data", *data}});
}

// Enough of a refused answer's body for its first 200 characters.
constexpr std::size_t kRefusalExcerptBytes = 1024;
// A UTF-8 character takes at most 4 bytes, so 200 of them need at most 800 of the 1024 bytes kept;
// a character cut at the end of the excerpt lies beyond those shown.
constexpr std::size_t kRefusalExcerptChars = 200;

}  // namespace

// Lines that do not start with "data:" are ignored. "data: a\nid: 7\ndata: b" yields "a\nb", and a
// bare "data:" yields empty text, which differs from none.
std::optional<std::string> sse_block_data(std::string_view block) {
  std::optional<std::string> data;
  std::size_t start = 0;
  for (;;) {
    const auto nl = block.find('\n', start);
    std::string_view line = block.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Only a carriage return that a line feed follows belongs to the line ending.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("data:")) {
      if (data) {
        data->push_back('\n');
      } else {
        data.emplace();
      }
      *data += trim_white_space_start(line.substr(5));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return data;
}

bool SseFramer::push(std::string_view bytes, std::vector<std::string>& blocks) {
  decoder_.decode(bytes, buffer_);
  std::size_t consumed = 0;
  for (;;) {
    // Resumes where the last call stopped, or after the block just cut. If "a\n" was waiting,
    // scanned_ is 1; when "\nb" arrives, the search from 1 finds the pair, yields "a" and leaves
    // "b".
    const auto at = buffer_.find("\n\n", std::max(scanned_, consumed));
    if (at == std::string::npos) break;
    blocks.emplace_back(buffer_, consumed, at - consumed);
    consumed = at + 2;
  }
  // Erased once after the loop, so the remaining text is not shifted for each block.
  if (consumed > 0) buffer_.erase(0, consumed);
  // A "\n" at the very end may pair with the next piece's first character.
  scanned_ = buffer_.empty() ? 0 : buffer_.size() - 1;
  // Only the unfinished remainder counts against the limit; blocks completed by this piece have
  // already been handed over.
  return buffer_.size() <= max_pending_;
}

Result<std::shared_ptr<net::Client>> build_sse_client(net::TrustRoots roots) {
  net::ClientOptions options;
  options.timeout = std::chrono::hours(24);
  options.max_redirects = 5;
  return net::Client::create(options, std::move(roots));
}

// Only a missing value becomes "*"; an empty string that is present stays empty.
std::string sse_stream_url(std::string_view base, const std::optional<std::string>& symbols) {
  return std::string(base) + "/api/ws?symbols=" + net::percent_encode_component(symbols ? *symbols : std::string("*"));
}

TaskHandle start_sse_stream(Runtime& runtime, std::shared_ptr<EventSink> sink, SsePlan plan) {
  return runtime.spawn_task([sink = std::move(sink), plan = std::move(plan)](std::shared_ptr<CancelToken> token) {
    const auto publish = [&](std::string payload) { token->publish(*sink, kSseEvent, std::move(payload)); };
    publish(status_json("connecting"));

    SseFramer framer(plan.max_block_bytes);
    std::vector<std::string> blocks;
    int status = 0;
    bool live = false;
    bool overflow = false;
    std::string refused;

    net::Request request;
    request.method = "GET";
    request.url = plan.url;
    request.headers = {{"Cookie", plan.cookie}, {"Accept", "text/event-stream"}, {"X-Requested-With", "lorivant-oms"}};
    request.cancel = token;
    request.on_head = [&](const net::ResponseHead& head) {
      status = head.status;
      // Decides how on_chunk treats the body: as events for a 2xx status, otherwise as the text of
      // a refusal.
      live = status >= 200 && status <= 299;
      if (live) publish(status_json("live"));
      return !token->cancelled();
    };
    request.on_chunk = [&](std::string_view piece) {
      if (token->cancelled()) return false;
      if (!live) {
        // Takes just what is still free: with 1000 bytes held, a piece of 300 adds 24, and the
        // return below then stops the transfer. The min keeps the subtraction from wrapping.
        refused.append(piece.substr(0, kRefusalExcerptBytes - std::min(refused.size(), kRefusalExcerptBytes)));
        return refused.size() < kRefusalExcerptBytes;
      }
      // push() appends, so blocks of the previous piece must go first or they would be published
      // again.
      blocks.clear();
      const bool within = framer.push(piece, blocks);
      std::vector<std::string> messages;
      for (const auto& block : blocks) {
        if (auto message = block_message(block)) messages.push_back(std::move(*message));
      }
      // Sent before the overflow check, so blocks finished in the same piece are still delivered.
      if (!messages.empty()) token->publish_all(*sink, kSseEvent, std::move(messages));
      if (!within) {
        overflow = true;
        return false;
      }
      // Reads no further while the page has not taken what came, so TCP holds the server.
      return wait_for_room(*sink, *token);
    };

    auto answer = plan.client->send(request);
    // A cancelled stream ends without a closing status. The branches below count on send returning
    // an answer, not an error, when on_chunk stopped it, or a refusal or overflow would be
    // reported as a failed connection.
    if (token->cancelled()) return;
    if (!answer) {
      publish(error_json("SSE connect failed: " + answer.error().text));
    } else if (!live) {
      const std::string text = answer->body_error && refused.empty() ? std::string() : decode_utf8_lossy(refused);
      publish(error_json(first_chars(text, kRefusalExcerptChars), status));
    } else if (overflow) {
      publish(error_json("SSE stream ended: an event block exceeded " + std::to_string(plan.max_block_bytes) +
                         " bytes without a blank line"));
    } else {
      publish(status_json("closed"));
    }
  });
}

}  // namespace qm
