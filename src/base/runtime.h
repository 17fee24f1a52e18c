#pragma once
// The asynchronous run time: worker threads for network I/O (one per core) and three
// pools of blocking threads, so that nothing waits behind the wrong kind of work: calls
// that wait on a peer (HTTP calls, file and process work), control work that must answer
// at once (stream starts and stops, the headless reader), and the stream tasks that live
// as long as their stream. A slow call never starves the workers, even on two cores, and
// calls stalled at a slow server never hold a stream stop back.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host.h"

namespace qm {

// Cooperative cancellation of one task. Callbacks registered with on_cancel run once,
// when abort is requested (or at once when it already was).
class CancelToken {
 public:
  bool cancelled() const;
  // Returns an id for forget(); runs fn immediately when already cancelled.
  std::uint64_t on_cancel(std::function<void()> fn);
  void forget(std::uint64_t id);
  void cancel();

  // Publishes through sink unless the task has been cancelled. The check and the
  // hand-over happen under the token's lock, so once cancel() has returned the task
  // publishes nothing more.
  bool publish(EventSink& sink, std::string_view event, std::string payload_json);
  // The same for several events in order, handed over in one go.
  bool publish_all(EventSink& sink, std::string_view event, std::vector<std::string> payloads_json);

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::uint64_t next_id_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks_;
};

// For a stream on a thread of its own: blocks until `sink` has room for more of its
// events or the task is cancelled. Returns false when cancelled.
bool wait_for_room(EventSink& sink, CancelToken& token);

// The handle of a spawned task: requests cancellation, tells whether it finished.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<CancelToken> token, std::shared_ptr<std::atomic<bool>> done)
      : token_(std::move(token)), done_(std::move(done)) {}
  void abort() const {
    if (token_) token_->cancel();
  }
  bool finished() const { return done_ && done_->load(); }
  explicit operator bool() const { return token_ != nullptr; }

 private:
  std::shared_ptr<CancelToken> token_;
  std::shared_ptr<std::atomic<bool>> done_;
};

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads);
  ~BlockingPool();
  void post(std::function<void()> job);
  // Drops the queued jobs and waits, at most `limit`, for the running ones to return.
  void drain(std::chrono::milliseconds limit);

 private:
  // Shared with the detached threads, so a job that outlives the pool still finds it.
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    std::size_t threads = 0;
    std::size_t idle = 0;
    std::size_t busy = 0;
    std::size_t max_threads = 0;
    bool stopping = false;
    std::condition_variable drained;
  };
  static void worker(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class Runtime {
 public:
  // Threads for calls that wait on a peer; more such calls wait for a free thread.
  static constexpr std::size_t kCallThreads = 512;

  explicit Runtime(unsigned workers = 0, std::size_t call_threads = kCallThreads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The I/O context; its worker threads start on first use.
  boost::asio::io_context& io();

  // The I/O context of the long-lived streams, run by one thread of its own (started on
  // first use): a stream's reads, timers and hand-overs stay on that thread, so a frame
  // wakes no other worker, and what runs there needs no strand.
  boost::asio::io_context& stream_io();

  // Runs fn on the pool for calls that may wait on a peer.
  void spawn_blocking(std::function<void()> fn);

  // Runs fn on the pool for work that never waits on a peer, so it never queues behind
  // stalled calls.
  void spawn_control(std::function<void()> fn);

  // Runs a stream task on a thread of the stream pool with its own cancel token; the
  // handle aborts it.
  TaskHandle spawn_task(std::function<void(std::shared_ptr<CancelToken>)> fn);

 private:
  unsigned worker_count_;
  std::once_flag started_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::vector<std::thread> workers_;
  std::once_flag stream_started_;
  boost::asio::io_context stream_io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> stream_guard_;
  std::thread stream_worker_;
  BlockingPool calls_;
  BlockingPool control_;
  BlockingPool streams_;
  std::mutex tasks_mutex_;
  std::vector<std::weak_ptr<CancelToken>> tasks_;
};

}  // namespace qm
