#pragma once
// The OMS event stream bridge: one GET of the server's event stream, each data block
// published on "oms-sse" between status messages.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/runtime.h"
#include "base/unicode.h"
#include "net/http_client.h"

namespace qm {

inline constexpr std::string_view kSseEvent = "oms-sse";

// A peer that never ends a block may not grow the buffer past this.
inline constexpr std::size_t kMaxSseBlockBytes = 8u << 20;

// The data of one block: its "data:" lines' values joined by line feeds, or none.
std::optional<std::string> sse_block_data(std::string_view block);

// Cuts decoded text into blocks at each "\n\n".
class SseFramer {
 public:
  explicit SseFramer(std::size_t max_pending = kMaxSseBlockBytes) : max_pending_(max_pending) {}
  // Appends a piece of the body and moves every finished block to `blocks`. False when
  // the text waiting for its blank line exceeds the limit.
  bool push(std::string_view bytes, std::vector<std::string>& blocks);

 private:
  Utf8Decoder decoder_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  std::size_t max_pending_;
};

// What `sse_stream_task` needs; `client` is the stream's own HTTP client.
struct SsePlan {
  std::string url;
  std::string cookie;
  std::shared_ptr<net::Client> client;
  std::size_t max_block_bytes = kMaxSseBlockBytes;
};

// The stream's own client: 24 hours for the whole exchange, at most 5 redirects.
Result<std::shared_ptr<net::Client>> build_sse_client(net::TrustRoots roots = net::TrustRoots::builtin());

// The stream URL: base, "/api/ws?symbols=", the encoded symbols ("*" when none).
std::string sse_stream_url(std::string_view base, const std::optional<std::string>& symbols);

// Runs the stream on the blocking pool; it reports only through `sink`.
TaskHandle start_sse_stream(Runtime& runtime, std::shared_ptr<EventSink> sink, SsePlan plan);

}  // namespace qm
