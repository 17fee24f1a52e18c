/*
 * Serves HTTP/1.1 over plain or TLS sockets with blocking calls: one thread accepts connections
 * and each accepted connection gets a thread of its own. That thread parses a request, records it,
 * picks a reply and writes it, and loops while the connection may stay open. Scripts, the request
 * log and the lists of live connections and threads share one mutex. One condition variable
 * announces both new requests and shutdown, so waits for a reply delay end early when the server
 * stops. Stopping wakes the blocked threads first and joins them afterwards.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace qm::fakes {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The size check comes first because std::equal reads as many characters from b as a has. Only
// ASCII letters are folded, whatever the locale.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

// Gives the first match when a header is repeated; count() tells whether there are more.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
}

// Lowercases the names but keeps arrival order and repeats, so a test can compare the whole
// sequence.
std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> out;
  for (const auto& h : headers) {
    std::string n = h.first;
    std::transform(n.begin(), n.end(), n.begin(), lower);
    out.push_back(n);
  }
  return out;
}

Reply Reply::json(int status, const std::string& json_text) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  r.body = json_text;
  return r;
}

Reply Reply::text(int status, const std::string& text, const std::string& content_type) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", content_type);
  r.body = text;
  return r;
}

// Shared by the serving thread and live_. The descriptor closes only when the last owner lets go,
// so stop() cannot shut down a number that was closed and reused while the entry is still listed.
struct HttpServer::Conn {
  int fd = -1;
  SSL* ssl = nullptr;
  int id = 0;
  std::string buffer;
  ~Conn() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  // Bytes read, 0 at the end, -1 on error.
  long read_some(char* out, std::size_t n) {
    if (ssl) {
      const int r = SSL_read(ssl, out, static_cast<int>(n));
      return r > 0 ? r : (SSL_get_error(ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    return ::recv(fd, out, n, 0);
  }
  bool write_all(std::string_view data) {
    // A send may take only part of the data, so the view shrinks by what went out: if 4 of 10
    // bytes are written, the next round offers the remaining 6.
    while (!data.empty()) {
      long n;
      if (ssl) {
        n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
      } else {
        n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      }
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
};

HttpServer::HttpServer(Handler fallback, std::optional<TlsFiles> tls, std::uint16_t port) : fallback_(std::move(fallback)) {
  // TLS writes to a peer that hung up would otherwise end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, tls->cert_path.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls->key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
      if (ctx) SSL_CTX_free(ctx);
      throw std::runtime_error("cannot load the test certificate");
    }
    ssl_ctx_ = ctx;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 128) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // With port 0 the kernel picks a port during bind, so the real number has to be read back from
  // the socket.
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Started last, because the loop uses the listening socket, the wake pipe and the TLS context as
  // soon as it runs.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  stop();
  if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string HttpServer::base_url() const {
  return std::string(ssl_ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Only the first call does the work, so the destructor may follow an explicit stop(). It joins the
// connection threads, so it must not be called from a handler, which runs on one of them.
void HttpServer::stop() {
  if (stopping_.exchange(true)) return;
  {
    // stopping_ is already set here. Notifying under the mutex means a sleeper that has just seen
    // it false is already waiting and gets the wake-up. The shutdown unblocks threads sitting in a
    // read or write.
    std::lock_guard lock(mutex_);
    cv_.notify_all();
    for (auto& c : live_) ::shutdown(c->fd, SHUT_RDWR);
  }
  // The accept loop polls without a time-out; this byte wakes it.
  const char b = 'x';
  (void)!::write(wake_pipe_[1], &b, 1);
  // Joined before the connection threads, so that threads_ can no longer grow when it is taken
  // below.
  if (acceptor_.joinable()) acceptor_.join();
  // Joined outside the lock, since each connection thread needs mutex_ to take itself off live_
  // before it ends; holding it here would deadlock.
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

// Entries are searched in the order added, so two scripts for the same route are used up one after
// the other, and one that never runs out hides those added later.
void HttpServer::script(const std::string& method, const std::string& path, Reply reply, int times) {
  std::lock_guard lock(mutex_);
  scripts_.push_back({method, path, std::move(reply), times});
}

void HttpServer::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> HttpServer::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> out;
  // requests() takes the lock and returns a copy; locking mutex_ here as well would deadlock.
  for (auto& r : requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void HttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Counts what is in the log now, so clear_requests() starts the count afresh.
bool HttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

// True when the full time passed, false when the server is stopping. Arriving requests also notify
// cv_, but the predicate sends the sleeper back to wait for the rest of its time.
bool HttpServer::sleep_for(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  return !cv_.wait_for(lock, d, [&] { return stopping_.load(); });
}

void HttpServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (stopping_ || (fds[1].revents & POLLIN)) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto conn = std::make_shared<Conn>();
    conn->fd = fd;
    conn->id = ++connections_;
    // Held while both lists are updated, so stop() never sees a connection without its thread.
    std::lock_guard lock(mutex_);
    live_.push_back(conn);
    threads_.emplace_back([this, conn] { serve(conn); });
  }
}

Reply HttpServer::answer_for(const RecordedRequest& req) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
      if (it->method == req.method && it->path == req.path) {
        // Copied first, because erasing the entry invalidates the iterator. With times 2 the first
        // match leaves 1 and the second removes the entry; a count not above zero is never
        // reduced.
        Reply r = it->reply;
        if (it->times > 0 && --it->times == 0) scripts_.erase(it);
        return r;
      }
    }
  }
  // Runs without the lock, so the handler may call script() or requests() on this server. Handlers
  // for different connections can run at the same time.
  if (fallback_) return fallback_(req);
  return Reply::json(404, R"({"error":{"code":"NOT_FOUND","message":"no such route"}})");
}

// Returns whether the connection may serve another request; false also covers a failed write and a
// stopping server.
bool HttpServer::send_reply(Conn& conn, const Reply& reply, bool head_only) {
  if (reply.delay.count() > 0 && !sleep_for(reply.delay)) return false;
  if (reply.hold) {
    // A Gate notifies nobody, so it is polled every 10 ms, through sleep_for so that stopping ends
    // the wait.
    while (!reply.hold->is_open()) {
      if (!sleep_for(std::chrono::milliseconds(10))) return false;
    }
  }
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     (reply.reason.empty() ? reason_for(reply.status) : reply.reason) + "\r\n";
  bool has_length = false;
  for (const auto& [n, v] : reply.headers) {
    // Either header means the script frames the body itself: nothing is added, and chunked bodies
    // must already contain their chunk sizes.
    if (iequals(n, "content-length") || iequals(n, "transfer-encoding")) has_length = true;
    head += n + ": " + v + "\r\n";
  }
  std::string body = reply.body;
  // Pieces replace the body, and the length is their sum: "ab" and "cde" announce 5 bytes.
  if (!reply.pieces.empty()) {
    body.clear();
    for (const auto& p : reply.pieces) body += p;
  }
  if (!has_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (reply.close) head += "Connection: close\r\n";
  head += "\r\n";
  if (!conn.write_all(head)) return false;
  // A HEAD answer still announces the length of the body it leaves out.
  if (head_only) return !reply.close;
  if (reply.stall_body) {
    while (sleep_for(std::chrono::milliseconds(50))) {
    }
    return false;
  }
  if (!reply.pieces.empty()) {
    for (const auto& p : reply.pieces) {
      if (!conn.write_all(p)) return false;
      if (reply.piece_delay.count() > 0 && !sleep_for(reply.piece_delay)) return false;
    }
  } else if (!conn.write_all(body)) {
    return false;
  }
  return !reply.close;
}

void HttpServer::serve(std::shared_ptr<Conn> conn) {
  // The handshake runs on the connection's own thread, so a slow client does not hold up accepting
  // others.
  if (ssl_ctx_) {
    conn->ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(conn->ssl, conn->fd);
    if (SSL_accept(conn->ssl) != 1) {
      ERR_clear_error();
      std::lock_guard lock(mutex_);
      live_.remove(conn);
      return;
    }
  }
  char buf[16384];
  for (;;) {
    // One request: head, then a Content-Length body.
    std::size_t end;
    // Bytes beyond the head stay in the buffer; they are the body or the start of a pipelined
    // request. If the stream ends before a request is complete, it is not recorded.
    while ((end = conn->buffer.find("\r\n\r\n")) == std::string::npos) {
      const long n = conn->read_some(buf, sizeof buf);
      if (n <= 0) goto done;
      conn->buffer.append(buf, static_cast<std::size_t>(n));
    }
    {
      RecordedRequest req;
      req.connection = conn->id;
      const std::string head = conn->buffer.substr(0, end);
      conn->buffer.erase(0, end + 4);
      std::size_t pos = head.find("\r\n");
      const std::string line = head.substr(0, pos);
      // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
      // between them, the path "/a" and the query "b=1".
      const auto sp1 = line.find(' ');
      const auto sp2 = line.rfind(' ');
      req.method = line.substr(0, sp1);
      req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      const auto q = req.target.find('?');
      req.path = req.target.substr(0, q);
      if (q != std::string::npos) req.query = req.target.substr(q + 1);
      // pos stands on the line break before the next header. After "GET / HTTP/1.1" it is 14, so
      // "Host: x" is read from 16 and split at its colon. Lines without a colon are skipped.
      while (pos != std::string::npos && pos < head.size()) {
        const auto next = head.find("\r\n", pos + 2);
        const std::string h = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        const auto colon = h.find(':');
        if (colon != std::string::npos) {
          std::string v = h.substr(colon + 1);
          while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
          req.headers.emplace_back(h.substr(0, colon), v);
        }
        pos = next;
      }
      std::size_t length = 0;
      if (auto cl = req.header("content-length")) length = std::stoul(*cl);
      while (conn->buffer.size() < length) {
        const long n = conn->read_some(buf, sizeof buf);
        if (n <= 0) goto done;
        conn->buffer.append(buf, static_cast<std::size_t>(n));
      }
      req.body = conn->buffer.substr(0, length);
      // Removes just this body, leaving any following request for the next round.
      conn->buffer.erase(0, length);
      {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is chosen, so a test can wait for a request whose reply is
        // still delayed or held.
        requests_.push_back(req);
        cv_.notify_all();
      }
      const Reply reply = answer_for(req);
      if (!send_reply(*conn, reply, req.method == "HEAD")) goto done;
      if (auto c = req.header("connection"); c && iequals(*c, "close")) goto done;
    }
  }
done:
  // Sends the TLS close notice while the descriptor is still open; Conn closes it later.
  if (conn->ssl) SSL_shutdown(conn->ssl);
  std::lock_guard lock(mutex_);
  live_.remove(conn);
}

// Binding to port 0 lets the kernel choose a free port. The socket never listens.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace qm::fakes
