// quillmoor-invoke: the program's services and commands without a window. Reads one
// call per line on standard input and writes one line per answer and per event.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "composition/commands.h"
#include "composition/services.h"

namespace {

using qm::Json;

// Lines written by the reading thread while more calls wait in its input are held and
// go out together (with the next line of any other thread, or before the reader waits
// for input); every other line goes out at once. Lines keep the order they were written.
thread_local bool hold_output = false;

class Output {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (!hold_output) std::fflush(stdout);
  }
  void flush() {
    std::lock_guard lock(mutex_);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class LineSink final : public qm::EventSink {
 public:
  explicit LineSink(Output& out) : out_(out) {}
  void emit(std::string_view event, std::string payload_json) override {
    out_.line("{\"event\": " + qm::quote_json(event) + ", \"payload\": " + payload_json + "}");
  }

 private:
  Output& out_;
};

class Pending {
 public:
  // The number of calls not yet answering, this one included.
  int add() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    return ++unanswered_;
  }
  // Before the answer goes out: the caller may send its next call as soon as it reads it.
  void answering() { --unanswered_; }
  // After the answer went out.
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) cv_.notify_all();
  }
  void wait_all() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  std::atomic<int> unanswered_{0};
};

class LineReply final : public qm::ReplyChannel {
 public:
  LineReply(Output& out, Pending& pending, std::string id_json) : out_(out), pending_(pending), id_(std::move(id_json)) {}
  void resolve(std::string value_json) override {
    pending_.answering();
    out_.line("{\"id\": " + id_ + ", \"ok\": true, \"value\": " + value_json + "}");
    pending_.done();
  }
  void reject(std::string text) override {
    pending_.answering();
    out_.line("{\"id\": " + id_ + ", \"ok\": false, \"error\": " + qm::quote_json(text) + "}");
    pending_.done();
  }

 private:
  Output& out_;
  Pending& pending_;
  std::string id_;
};

// One-shot answers: the value on standard output, or the text on standard error.
class OneShotReply final : public qm::ReplyChannel {
 public:
  explicit OneShotReply(Pending& pending, int& exit_code) : pending_(pending), exit_code_(exit_code) {}
  void resolve(std::string value_json) override {
    std::fwrite(value_json.data(), 1, value_json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    exit_code_ = 0;
    pending_.done();
  }
  void reject(std::string text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    exit_code_ = 1;
    pending_.done();
  }

 private:
  Pending& pending_;
  int& exit_code_;
};

// Lines of standard input, as std::getline gives them (a last line without a line feed
// included), and whether a whole further line is already read.
class LineReader {
 public:
  bool next(std::string& line) {
    for (;;) {
      if (const auto nl = buffer_.find('\n', at_); nl != std::string::npos) {
        line.assign(buffer_, at_, nl - at_);
        at_ = nl + 1;
        return true;
      }
      if (ended_) {
        if (at_ >= buffer_.size()) return false;
        line.assign(buffer_, at_);
        at_ = buffer_.size();
        return true;
      }
      buffer_.erase(0, at_);
      at_ = 0;
      char chunk[65536];
      const ssize_t n = ::read(0, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  bool line_ready() const { return buffer_.find('\n', at_) != std::string::npos; }

 private:
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// Line mode. One thread at a time holds the reading role. A call that arrives alone (no
// other running, no further line waiting) runs on the reading thread itself, after the
// role has passed to a pool thread: its answer then needs no hand-over between threads,
// and the next line is read meanwhile. Other calls are dispatched as usual, so a burst
// starts at once; synchronous calls still run one at a time in input order.
class LineMode {
 public:
  LineMode(qm::Dispatcher& dispatcher, qm::Runtime& runtime, Output& out, Pending& pending)
      : dispatcher_(dispatcher), runtime_(runtime), out_(out), pending_(pending) {}

  // Reads and dispatches until standard input ends; calls may still be running then.
  void run() {
    turn();
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ended_; });
  }

 private:
  void turn() {
    std::string line;
    for (;;) {
      hold_output = input_.line_ready();
      if (!hold_output) out_.flush();
      if (!input_.next(line)) break;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      auto call = qm::parse_json(line);
      std::string id = "null";
      if (call && call->is_object() && call->contains("id")) id = qm::to_compact((*call)["id"]);
      if (!call || !call->is_object() || !(*call)["cmd"].is_string()) {
        out_.line("{\"id\": " + id + ", \"ok\": false, \"error\": " +
                  qm::quote_json(call ? "a call needs a \"cmd\" text" : "invalid call line: " + call.error()) + "}");
        continue;
      }
      qm::Payload payload;
      if (auto args = call->find("args"); args != call->end()) payload.value = std::move(*args);
      const std::string& name = (*call)["cmd"].get_ref<const std::string&>();
      const bool alone = pending_.add() == 1;
      qm::Responder responder(std::make_shared<LineReply>(out_, pending_, std::move(id)));
      const qm::CommandSpec* here = alone && !input_.line_ready() ? dispatcher_.free_async(name) : nullptr;
      if (here == nullptr) {
        dispatcher_.handle(name, std::move(payload), std::move(responder));
        continue;
      }
      hold_output = false;
      // From here on this thread no longer touches the input. The reading role goes to
      // the control pool: behind stalled calls it would hold every later call back.
      runtime_.spawn_control([this] { turn(); });
      qm::run_command(*here, dispatcher_.context(), payload, responder);
      return;
    }
    hold_output = false;
    out_.flush();
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  qm::Dispatcher& dispatcher_;
  qm::Runtime& runtime_;
  Output& out_;
  Pending& pending_;
  LineReader input_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
};

class NullSink final : public qm::EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

int usage() {
  std::fputs("usage: quillmoor-invoke [--linger MS]\n       quillmoor-invoke CMD [JSON]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that hangs up mid-write must end that write with an error, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  long linger_ms = 0;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--linger" && i + 1 < argc) {
      linger_ms = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--help" || arg == "-h") {
      return usage();
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() > 2) return usage();

  qm::Registry registry;
  if (auto ok = qm::register_services(registry); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().c_str());
    return 101;
  }
  qm::Runtime runtime;
  Output out;
  Pending pending;
  int exit_code = 0;

  if (!rest.empty()) {
    qm::Payload payload;
    if (rest.size() == 2) {
      auto parsed = qm::parse_json(rest[1]);
      if (!parsed) {
        std::fprintf(stderr, "invalid JSON arguments: %s\n", parsed.error().c_str());
        return 2;
      }
      payload.value = std::move(*parsed);
    }
    qm::Dispatcher dispatcher(qm::command_table(), {registry, std::make_shared<NullSink>(), runtime});
    pending.add();
    dispatcher.handle(rest[0], std::move(payload), qm::Responder(std::make_shared<OneShotReply>(pending, exit_code)));
    pending.wait_all();
    std::fflush(nullptr);
    _exit(exit_code);
  }

  qm::Dispatcher dispatcher(qm::command_table(), {registry, std::make_shared<LineSink>(out), runtime});
  // Room for whole answer lines, so each leaves in one write.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
  LineMode lines(dispatcher, runtime, out, pending);
  lines.run();
  pending.wait_all();
  if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
  std::fflush(nullptr);
  // Streams and calls still in flight end with the process.
  _exit(0);
}
