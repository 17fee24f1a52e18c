#pragma once
// An OMS event-stream endpoint on 127.0.0.1: answers GET /api/ws with a status and a
// body sent in the given pieces (a pause between them so each arrives on its own),
// then ends cleanly, resets the connection, or keeps it open. Records the request.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "fake_ws_server.h"

namespace qm::fakes {

struct SseScript {
  enum class End { clean, reset, hold };
  int status = 200;
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{30};
  End end = End::clean;
  bool chunked = false;  // say so in the head; the pieces then carry the chunk framing
};

class FakeSseServer {
 public:
  explicit FakeSseServer(SseScript script) : script_(std::move(script)), server_([this](WsPeer& peer) { serve(peer); }) {}
  ~FakeSseServer() { server_.stop(); }

  std::string base_url() const { return server_.http_url(); }
  // The script for connections accepted from now on.
  void set(SseScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  FakeWsServer& server() { return server_; }

 private:
  void serve(WsPeer& peer) {
    SseScript script;
    {
      std::lock_guard lock(mutex_);
      script = script_;
    }
    if (!peer.read_request()) return;
    // No length: the body runs until the connection ends.
    std::string head = "HTTP/1.1 " + std::to_string(script.status) + " Status\r\n";
    head += script.status == 200 ? "Content-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                                 : "Content-Type: text/plain; charset=utf-8\r\n";
    if (script.chunked) head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    if (!peer.send_raw(head)) return;
    for (const auto& piece : script.pieces) {
      peer.pause(script.pause);
      if (!peer.send_raw(piece)) return;
    }
    peer.pause(script.pause);
    switch (script.end) {
      case SseScript::End::clean: peer.close_fin(); break;
      case SseScript::End::reset: peer.drop_reset(); break;
      case SseScript::End::hold:
        while (!peer.stopping() && peer.send_raw(": keep-alive\n\n")) peer.pause(std::chrono::milliseconds(50));
        break;
    }
  }

  std::mutex mutex_;
  SseScript script_;
  FakeWsServer server_;
};

}  // namespace qm::fakes
