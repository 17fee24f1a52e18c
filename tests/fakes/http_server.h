#pragma once
// A small scriptable HTTP/1.1 server on 127.0.0.1 for tests: keep-alive, optional TLS,
// answers scripted per method and path (status, headers in order with repeats, body,
// delay, body in pieces, a stalled answer held until released), and a record of every
// request with its headers in the order they arrived.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  int connection = 0;  // the n-th connection the server accepted, from 1
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;
  HeaderList headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  std::size_t count(std::string_view name) const;
  std::vector<std::string> header_names() const;
};

// Holds an answer until opened (or until the server stops).
class Gate {
 public:
  void open() { open_ = true; }
  bool is_open() const { return open_; }

 private:
  std::atomic<bool> open_{false};
};

struct Reply {
  int status = 200;
  std::string reason;  // default text for the status when empty
  HeaderList headers;  // sent in order, repeats allowed; Content-Length added unless given
  std::string body;
  std::chrono::milliseconds delay{0};  // before the head
  std::shared_ptr<Gate> hold;          // before the head, until opened
  std::vector<std::string> pieces;     // when set, the body in these pieces
  std::chrono::milliseconds piece_delay{0};
  bool stall_body = false;  // send the head, then nothing until the server stops
  bool close = false;       // close the connection after this answer

  static Reply json(int status, const std::string& json_text);
  static Reply text(int status, const std::string& text, const std::string& content_type = "text/plain");
};

using Handler = std::function<Reply(const RecordedRequest&)>;

struct TlsFiles {
  std::string cert_path;
  std::string key_path;
};

class HttpServer {
 public:
  explicit HttpServer(Handler fallback, std::optional<TlsFiles> tls = std::nullopt, std::uint16_t port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;

  // The next `times` requests for method and path (query ignored) get this reply
  // (times < 0: every one), ahead of the fallback handler.
  void script(const std::string& method, const std::string& path, Reply reply, int times = 1);
  void clear_scripts();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  void clear_requests();
  int connections() const { return connections_.load(); }
  // Waits until at least n requests arrived (false after the time-out).
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  void stop();

 private:
  struct Script {
    std::string method, path;
    Reply reply;
    int times;
  };
  struct Conn;
  void accept_loop();
  void serve(std::shared_ptr<Conn> conn);
  Reply answer_for(const RecordedRequest& req);
  bool send_reply(Conn& conn, const Reply& reply, bool head_only);
  bool sleep_for(std::chrono::milliseconds d);

  Handler fallback_;
  void* ssl_ctx_ = nullptr;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Script> scripts_;
  std::vector<RecordedRequest> requests_;
  std::list<std::shared_ptr<Conn>> live_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A loopback port nobody listens on: bound once, then released.
std::uint16_t free_port();

}  // namespace qm::fakes
