/*
 * Runs a scripted HTTP and WebSocket server on a loopback port for tests. One acceptor thread
 * takes connections and starts a thread for each, which runs the script against its own WsPeer.
 * The peer collects incoming bytes in in_; read_request() and read_frame() take complete messages
 * off its front and record them in the server. Those records are guarded by mutex_ and announced
 * through cv_, and a test reads them through the copying getters or wait_until(). stop() ends the
 * acceptor first, then wakes and joins the connection threads.
 */
#include "fake_ws_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qm::fakes {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal reads as many characters from b as a
  // has. The casts matter because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string reason_for(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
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

// Names match in any letter case, and the first of several equal headers wins.
std::optional<std::string> WsRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

bool WsRequest::is_upgrade() const {
  const auto up = header("Upgrade");
  return up && iequals(*up, "websocket");
}

// The handshake answer from RFC 6455: SHA-1 over the key joined to a fixed GUID, then Base64. The
// 20 digest bytes become 28 characters; EVP_EncodeBlock also writes a closing NUL, which n leaves
// out.
std::string ws_accept_key(const std::string& key) {
  const std::string src = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(src.data()), src.size(), digest);
  unsigned char out[64];
  const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

bool WsPeer::stopping() const { return server_.stopping_.load(); }

// Waits for input and appends one chunk. False covers a timeout, an error and the client's end of
// stream alike.
bool WsPeer::read_some(std::string& into, std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (r <= 0) return false;
  char buf[16384];
  const auto n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

// Makes in_ hold at least n bytes, counting those already there. With a zero timeout it reads
// nothing and only reports whether enough is buffered. On failure the bytes received so far stay
// in in_ for a later call.
bool WsPeer::fill(std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (in_.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_some(in_, left)) return false;
  }
  return true;
}

std::optional<WsRequest> WsPeer::read_request(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t end;
  while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_some(in_, left)) return std::nullopt;
  }
  const std::string head = in_.substr(0, end);
  // Only the head and its blank line are removed; a body or first frames that arrived in the same
  // read stay in in_ for the next step.
  in_.erase(0, end + 4);
  WsRequest req;
  std::size_t pos = head.find("\r\n");
  const std::string line = head.substr(0, pos);
  const auto sp1 = line.find(' ');
  const auto sp2 = line.find(' ', sp1 + 1);
  req.method = line.substr(0, sp1);
  // For "GET /api/ws HTTP/1.1" the spaces are at 3 and 11, so the target is the 7 characters from
  // index 4.
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // pos stands on the line break before the next header, hence the + 2. Lines without a colon are
  // skipped.
  while (pos != std::string::npos) {
    const auto next = head.find("\r\n", pos + 2);
    const std::string h = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    const auto colon = h.find(':');
    if (colon != std::string::npos) {
      std::string value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(h.substr(0, colon), value);
    }
    pos = next;
  }
  if (const auto len = req.header("Content-Length")) {
    const auto n = static_cast<std::size_t>(std::stoul(*len));
    // The body gets the full timeout afresh. If it doesn't arrive in full, the request is not
    // recorded.
    if (!fill(n, timeout)) return std::nullopt;
    req.body = in_.substr(0, n);
    in_.erase(0, n);
  }
  server_.record_request(req);
  return req;
}

bool WsPeer::send_raw(std::string_view bytes) {
  // send() may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
  // a write to a closed connection into a false return instead of a SIGPIPE that would end the
  // test process.
  while (!bytes.empty()) {
    const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WsPeer::send_http(int status, const std::string& body, const WsHeaders& headers, const std::string& content_type) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_for(status) + "\r\n";
  if (!content_type.empty()) out += "Content-Type: " + content_type + "\r\n";
  for (const auto& [n, v] : headers) out += n + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return send_raw(out);
}

// Sends the upgrade answer. The protocol is sent as given, without comparing it with what the
// client offered.
bool WsPeer::accept(const WsRequest& request, const std::optional<std::string>& protocol) {
  std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                    ws_accept_key(request.header("Sec-WebSocket-Key").value_or("")) + "\r\n";
  if (protocol) out += "Sec-WebSocket-Protocol: " + *protocol + "\r\n";
  out += "\r\n";
  return send_raw(out);
}

// Writes one unmasked frame, as servers do. Up to 125 bytes the length fits the second byte; 300
// bytes give 126, 0x01, 0x2C; above 65535 comes 127 and eight bytes, highest first. With fin false
// the caller must send the remaining fragments itself.
bool WsPeer::send_frame(int opcode, std::string_view payload, bool fin) {
  std::string out;
  out.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
  if (payload.size() < 126) {
    out.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.push_back(126);
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    out.push_back(127);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xFF));
  }
  out.append(payload);
  return send_raw(out);
}

// The code goes first in network byte order, so 1000 becomes 0x03 0xE8. Without a code the payload
// is empty and the reason is dropped. The socket stays open.
bool WsPeer::send_close(std::optional<std::uint16_t> code, std::string_view reason) {
  std::string payload;
  if (code) {
    payload.push_back(static_cast<char>(*code >> 8));
    payload.push_back(static_cast<char>(*code & 0xFF));
    payload.append(reason);
  }
  return send_frame(0x8, payload);
}

// Nothing leaves in_ until the whole frame is there, so after a timeout the next call parses the
// same frame again from its start. Each fill() gets the full timeout, so the total wait can exceed
// it.
std::optional<WsFrame> WsPeer::read_frame(std::chrono::milliseconds timeout) {
  if (!fill(2, timeout)) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(in_[0]);
  const auto b1 = static_cast<unsigned char>(in_[1]);
  std::size_t len = b1 & 0x7F;
  std::size_t header = 2;
  if (len == 126) {
    if (!fill(4, timeout)) return std::nullopt;
    len = (static_cast<unsigned char>(in_[2]) << 8) | static_cast<unsigned char>(in_[3]);
    header = 4;
  } else if (len == 127) {
    if (!fill(10, timeout)) return std::nullopt;
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | static_cast<unsigned char>(in_[2 + i]);
    header = 10;
  }
  const bool masked = (b1 & 0x80) != 0;
  const std::size_t mask_at = header;
  // The four mask bytes sit between length and payload. A masked 5-byte text has mask_at 2 and
  // header 6, and takes 11 bytes in all.
  if (masked) header += 4;
  if (!fill(header + len, timeout)) return std::nullopt;
  WsFrame f;
  f.fin = (b0 & 0x80) != 0;
  f.opcode = b0 & 0x0F;
  f.payload = in_.substr(header, len);
  if (masked) {
    for (std::size_t i = 0; i < len; ++i) f.payload[i] = static_cast<char>(f.payload[i] ^ in_[mask_at + (i % 4)]);
  }
  in_.erase(0, header + len);
  server_.record_frame(f);
  return f;
}

// Returns true once the connection itself ends or fails; a close frame alone is just recorded and
// the wait goes on.
bool WsPeer::hold_until_client_ends(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The zero timeout handles only frames already complete in in_, recording each; new bytes come
    // from the recv below.
    while (read_frame(std::chrono::milliseconds(0))) {
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stopping()) return false;
    pollfd p{fd_, POLLIN, 0};
    // Waits are cut to 100 ms so that a stop is noticed soon, even with a long timeout.
    if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100))) <= 0) continue;
    char buf[16384];
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
    in_.append(buf, static_cast<std::size_t>(n));
  }
}

// Ends the sending side, then discards input until the client closes or stays quiet for 500 ms.
// Closing with unread input would make Linux send a reset instead of a clean end.
void WsPeer::close_fin() {
  ::shutdown(fd_, SHUT_WR);
  // Let the client see the end before the socket goes.
  std::string sink;
  while (read_some(sink, std::chrono::milliseconds(500))) sink.clear();
}

void WsPeer::drop_reset() {
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::shutdown(fd_, SHUT_RD);
  // close() happens when the script returns; SO_LINGER 0 makes it a reset.
}

void WsPeer::pause(std::chrono::milliseconds d) {
  std::unique_lock lock(server_.mutex_);
  // The predicate sends the wait back to sleep when a recorded request or frame signals cv_, so
  // only a stop can shorten the pause.
  server_.cv_.wait_for(lock, d, [this] { return server_.stopping_.load(); });
}

FakeWsServer::FakeWsServer(Script script) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the system picks a free one, which getsockname reads back below. The
  // socket is closed by hand on failure because a throwing constructor never reaches the
  // destructor.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last: the loop uses listen_fd_. Clients can connect as soon as the constructor
  // returns, since the socket already listens.
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeWsServer::~FakeWsServer() { stop(); }

void FakeWsServer::accept_loop() {
  for (;;) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms limit lets the loop see stopping_ when nobody connects.
    const int r = ::poll(&p, 1, 100);
    if (stopping_) return;
    if (r <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int index = ++connections_;
    std::lock_guard lock(mutex_);
    fds_.push_back(fd);
    threads_.emplace_back([this, fd, index] {
      {
        WsPeer peer(*this, fd, index);
        // An exception leaving a thread would terminate the process, so a throwing script merely
        // ends its connection.
        try {
          script_(peer);
        } catch (...) {
        }
      }
      {
        std::lock_guard lock(mutex_);
        // Must come before close(): the system may reuse the number at once, and stop() would then
        // shut down a stranger's descriptor.
        fds_.remove(fd);
      }
      ::close(fd);
    });
  }
}

// Only the first call does the work; later ones, such as the destructor's, return at once. Don't
// call it from a script, whose thread would then have to join itself.
void FakeWsServer::stop() {
  if (stopping_.exchange(true)) return;
  cv_.notify_all();
  // Once the acceptor is joined, no connection or thread can be added, so the lists below are
  // complete.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Wakes scripts blocked on their sockets. The descriptors are closed by their own threads.
    for (const int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(threads_);
  }
  // Joined without the lock, because each ending connection thread needs mutex_ to remove its
  // descriptor.
  for (auto& t : threads) t.join();
}

void FakeWsServer::record_request(WsRequest r) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(r));
  cv_.notify_all();
}

// Keeps payloads by opcode: text, pong and close. Other kinds, continuation frames included, are
// not stored, so a fragmented text shows its first part only.
void FakeWsServer::record_frame(const WsFrame& f) {
  std::lock_guard lock(mutex_);
  if (f.opcode == 0x1) texts_.push_back(f.payload);
  if (f.opcode == 0xA) pongs_.push_back(f.payload);
  if (f.opcode == 0x8) closes_.push_back(f.payload);
  cv_.notify_all();
}

std::vector<WsRequest> FakeWsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}
std::vector<std::string> FakeWsServer::client_texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}
std::vector<std::string> FakeWsServer::client_pongs() const {
  std::lock_guard lock(mutex_);
  return pongs_;
}
std::vector<std::string> FakeWsServer::close_payloads() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

// pred runs without mutex_ held, so it may call the getters, which lock it. The 5 ms limit also
// catches changes that don't signal cv_. pred is tested at least once, even with a zero timeout.
bool FakeWsServer::wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qm::fakes
