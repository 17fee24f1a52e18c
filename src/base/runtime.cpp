#include "runtime.h"

#include <algorithm>
#include <chrono>

namespace qm {

bool CancelToken::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::uint64_t CancelToken::on_cancel(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (!cancelled_) {
      const auto id = next_id_++;
      callbacks_.emplace_back(id, std::move(fn));
      return id;
    }
  }
  fn();
  return 0;
}

void CancelToken::forget(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(callbacks_, [id](const auto& entry) { return entry.first == id; });
}

void CancelToken::cancel() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    callbacks.swap(callbacks_);
  }
  for (auto& [id, fn] : callbacks) fn();
}

bool CancelToken::publish(EventSink& sink, std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  sink.emit(event, std::move(payload_json));
  return true;
}

bool CancelToken::publish_all(EventSink& sink, std::string_view event, std::vector<std::string> payloads_json) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  sink.emit_all(event, std::move(payloads_json));
  return true;
}

bool wait_for_room(EventSink& sink, CancelToken& token) {
  struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    void wake() {
      {
        std::lock_guard lock(mutex);
        woken = true;
      }
      cv.notify_all();
    }
  };
  // Shared: the sink may wake it long after a cancelled task has gone.
  auto wake = std::make_shared<Wake>();
  if (sink.has_room_or_notify([wake] { wake->wake(); })) return !token.cancelled();
  const auto id = token.on_cancel([wake] { wake->wake(); });
  {
    std::unique_lock lock(wake->mutex);
    wake->cv.wait(lock, [&] { return wake->woken; });
  }
  token.forget(id);
  return !token.cancelled();
}

BlockingPool::BlockingPool(std::size_t max_threads) : state_(std::make_shared<State>()) { state_->max_threads = max_threads; }

BlockingPool::~BlockingPool() { drain(std::chrono::milliseconds(0)); }

void BlockingPool::drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->jobs.clear();
  state_->cv.notify_all();
  state_->drained.wait_for(lock, limit, [&] { return state_->busy == 0; });
}

void BlockingPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    if (state_->idle < state_->jobs.size()) {
      if (state_->threads < state_->max_threads) {
        ++state_->threads;
        std::thread([s = state_] { worker(s); }).detach();
      }
      return;
    }
  }
  // Outside the lock, so the woken thread does not at once block on it again.
  state_->cv.notify_one();
}

void BlockingPool::worker(std::shared_ptr<State> s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    if (s->jobs.empty()) {
      if (s->stopping) break;
      ++s->idle;
      const bool got = s->cv.wait_for(lock, std::chrono::seconds(30), [&] { return !s->jobs.empty() || s->stopping; });
      --s->idle;
      if (!got || s->jobs.empty()) break;
      continue;
    }
    auto job = std::move(s->jobs.front());
    s->jobs.pop_front();
    ++s->busy;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; the thread carries on.
    }
    job = nullptr;
    lock.lock();
    if (--s->busy == 0) s->drained.notify_all();
  }
  --s->threads;
}

namespace {
// Control jobs are short (one per stream lane at a time, and the headless reader), and
// a stopped stream task ends at its next wait: these caps are never reached in use.
constexpr std::size_t kControlThreads = 32;
constexpr std::size_t kStreamThreads = 64;
}  // namespace

Runtime::Runtime(unsigned workers, std::size_t call_threads)
    : worker_count_(workers ? workers : std::max(1u, std::thread::hardware_concurrency())),
      guard_(boost::asio::make_work_guard(io_)),
      stream_guard_(boost::asio::make_work_guard(stream_io_)),
      calls_(std::max<std::size_t>(1, call_threads)),
      control_(kControlThreads),
      streams_(kStreamThreads) {}

boost::asio::io_context& Runtime::io() {
  std::call_once(started_, [this] {
    for (unsigned i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { io_.run(); });
  });
  return io_;
}

boost::asio::io_context& Runtime::stream_io() {
  std::call_once(stream_started_, [this] { stream_worker_ = std::thread([this] { stream_io_.run(); }); });
  return stream_io_;
}

// How long the end of a runtime waits for its running jobs: a cancelled stream task ends
// at its next wait, and a call within its own time-out.
constexpr auto kDrainLimit = std::chrono::seconds(2);

Runtime::~Runtime() {
  // Jobs run on detached threads. Ended here, they do not close their handles while the
  // process's exit tears down the libraries those belong to.
  {
    const std::lock_guard lock(tasks_mutex_);
    for (const auto& weak : tasks_) {
      if (auto token = weak.lock()) token->cancel();
    }
  }
  streams_.drain(kDrainLimit);
  control_.drain(kDrainLimit);
  calls_.drain(kDrainLimit);
  guard_.reset();
  io_.stop();
  for (auto& t : workers_) t.join();
  stream_guard_.reset();
  stream_io_.stop();
  if (stream_worker_.joinable()) stream_worker_.join();
}

void Runtime::spawn_blocking(std::function<void()> fn) { calls_.post(std::move(fn)); }

void Runtime::spawn_control(std::function<void()> fn) { control_.post(std::move(fn)); }

TaskHandle Runtime::spawn_task(std::function<void(std::shared_ptr<CancelToken>)> fn) {
  auto token = std::make_shared<CancelToken>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  {
    const std::lock_guard lock(tasks_mutex_);
    std::erase_if(tasks_, [](const std::weak_ptr<CancelToken>& t) { return t.expired(); });
    tasks_.push_back(token);
  }
  streams_.post([fn = std::move(fn), token, done]() mutable {
    struct MarkDone {
      std::atomic<bool>& d;
      ~MarkDone() { d = true; }
    } mark{*done};
    // What the task holds goes before it counts as finished: whoever waits for that may
    // then end the process, and its handles must not be closed on this detached thread
    // while the libraries they belong to are being torn down.
    auto task = std::move(fn);
    task(token);
  });
  return TaskHandle(token, done);
}

}  // namespace qm
