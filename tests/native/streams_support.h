/*
 * Runs commands inside the test process and keeps what they emit, so a test can compare both the
 * content and the order of a stream's events. CommandHarness hands each call to the dispatcher
 * with a reply object that fulfils a promise, while the bridges publish into one shared EventLog.
 * Runtime threads write that log as the test thread reads it, so its state is reached under a
 * mutex. Answers to posted calls go into the same log, which gives answers and events one common
 * order. The harness stops its streams before its members are destroyed.
 */
#pragma once
// What the stream tests share: a listener that records every event in order, and a
// command runner over a registry of fresh service objects.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/backlog.h"
#include "base/dispatcher.h"
#include "base/json_text.h"
#include "composition/bridges.h"
#include "composition/commands.h"
#include "oms/oms_client.h"
#include "pmex/pmex_client.h"

namespace qm::testing {

using namespace std::chrono_literals;

class EventLog final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    // The charge is kept in held_ next to the recorded event, so the backlog goes on counting this
    // payload until take_all().
    if (backlog_) held_.push_back(backlog_->charge(payload.size()));
    events_.emplace_back(std::string(event), std::move(payload));
    // All waiters are woken because they may wait for different things, one for a text and another
    // for a count.
    cv_.notify_all();
  }
  // The pointer is copied under the lock and used outside it. If `ready` ran at once and came back
  // into the log, a held mutex_ would deadlock. With no backlog set the answer is true and `ready`
  // is dropped without being called.
  bool has_room_or_notify(std::function<void()> ready) override {
    std::shared_ptr<Backlog> backlog;
    {
      std::lock_guard lock(mutex_);
      backlog = backlog_;
    }
    return backlog ? backlog->has_room_or_notify(std::move(ready)) : true;
  }
  // A page that takes nothing: every event from now on stays in `backlog` until
  // take_all(), which takes what is held and stops holding.
  void hold_in(std::shared_ptr<Backlog> backlog) {
    std::lock_guard lock(mutex_);
    backlog_ = std::move(backlog);
  }
  void take_all() {
    // Declared outside the inner block, so the charges are destroyed after the lock is released
    // and whatever their release sets off can use the log. The recorded events themselves stay in
    // events_.
    std::vector<Backlog::Charge> taken;
    {
      std::lock_guard lock(mutex_);
      backlog_.reset();
      taken.swap(held_);
    }
  }
  // Returns copies, so the caller can go through them while a stream keeps adding events.
  std::vector<std::string> payloads(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [e, p] : events_) {
      if (e == event) out.push_back(p);
    }
    return out;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  std::vector<std::pair<std::string, std::string>> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits until an event's payload contains `needle`.
  bool wait_for(std::string_view needle, std::chrono::milliseconds timeout = 5s) const {
    std::unique_lock lock(mutex_);
    // Every check goes over the whole log, so an event that came before the call satisfies it at
    // once. To wait for something new, the needle must be a text that has not occurred yet.
    return cv_.wait_for(lock, timeout, [&] {
      for (const auto& [e, p] : events_) {
        if (p.find(needle) != std::string::npos) return true;
      }
      return false;
    });
  }
  bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout = 5s) const {
    std::unique_lock lock(mutex_);
    // The count may already be past n on return, as a fast stream adds events between the wake-up
    // and the check.
    return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::shared_ptr<Backlog> backlog_;
  std::vector<Backlog::Charge> held_;
};

// Expected payloads: exact compact JSON, or "~" followed by a prefix of it.
inline void expect_sequence(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // The sizes are asserted first because the loop indexes `got` by the length of `want`.
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < want.size(); ++i) {
    // For example, "~{\"error\":" accepts any payload starting with {"error":, which suits
    // messages whose tail differs between systems. The check for empty comes before reading the
    // first character.
    if (!want[i].empty() && want[i][0] == '~') {
      EXPECT_TRUE(got[i].starts_with(want[i].substr(1))) << "#" << i << ": " << got[i];
    } else {
      EXPECT_EQ(got[i], want[i]) << "#" << i;
    }
  }
}

// `text` holds the value when `ok` is true and the error message otherwise.
struct Answer {
  bool ok = false;
  std::string text;
};

// Passes the answer to a waiting future. A promise takes one value, so a second resolve or reject
// would throw.
class PromiseReply final : public ReplyChannel {
 public:
  explicit PromiseReply(std::promise<Answer> p) : promise_(std::move(p)) {}
  void resolve(std::string v) override { promise_.set_value({true, std::move(v)}); }
  void reject(std::string t) override { promise_.set_value({false, std::move(t)}); }

 private:
  std::promise<Answer> promise_;
};

// Answers a call and also logs the answer as an "answer" event, so a test can tell
// which events arrived after it.
class LoggedReply final : public ReplyChannel {
 public:
  LoggedReply(EventLog& log, std::string tag, std::promise<Answer> p) : log_(log), tag_(std::move(tag)), promise_(std::move(p)) {}
  void resolve(std::string v) override {
    // Logged before the promise is set: a test woken by the future is sure to find the "answer"
    // entry in the log.
    log_.emit("answer", tag_);
    promise_.set_value({true, std::move(v)});
  }
  void reject(std::string t) override {
    log_.emit("answer", tag_);
    promise_.set_value({false, std::move(t)});
  }

 private:
  // A reference, so the log must outlive every reply still waiting for its answer.
  EventLog& log_;
  std::string tag_;
  std::promise<Answer> promise_;
};

// The five service objects, fresh, with a PMEX client configured by the test.
class CommandHarness {
 public:
  explicit CommandHarness(PmexClientConfig pmex = {}, std::size_t call_threads = Runtime::kCallThreads)
      : runtime_(2, call_threads) {
    // The process id keeps test processes apart and the counter keeps harnesses within one process
    // apart, so each starts with an empty oms_auth.json path.
    dir_ =
        std::filesystem::temp_directory_path() / ("qm-streams-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    registry_.manage(OmsClient::create(dir_ / "oms_auth.json").value());
    registry_.manage(std::make_shared<SseBridge>());
    registry_.manage(std::make_shared<TradingWsBridge>());
    registry_.manage(PmexClient::create(std::move(pmex)).value());
    registry_.manage(std::make_shared<PmexMarketWsBridge>());
    log_ = std::make_shared<EventLog>();
    dispatcher_ = std::make_unique<Dispatcher>(command_table(), CommandContext{registry_, log_, runtime_});
  }
  ~CommandHarness() {
    // Streams are stopped first, while the registry, the log and the runtime they work with still
    // exist.
    stop_task(registry_.state<SseBridge>());
    stop_task(registry_.state<TradingWsBridge>());
    stop_task(registry_.state<PmexMarketWsBridge>());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Answer call(const std::string& name, Json args = Json::object()) {
    std::promise<Answer> p;
    auto f = p.get_future();
    Payload payload;
    payload.value = std::move(args);
    dispatcher_->handle(name, std::move(payload), Responder(std::make_shared<PromiseReply>(std::move(p))));
    // The reply object owns the promise, so an answer that comes after the 60 seconds still has a
    // place to go although nobody reads it.
    if (f.wait_for(60s) != std::future_status::ready) return {false, "no answer"};
    return f.get();
  }

  // Sends a call without waiting for it; its answer is logged under tag.
  std::future<Answer> post(const std::string& name, Json args = Json::object(), std::string tag = {}) {
    std::promise<Answer> p;
    auto f = p.get_future();
    Payload payload;
    payload.value = std::move(args);
    dispatcher_->handle(name, std::move(payload),
                        Responder(std::make_shared<LoggedReply>(*log_, tag.empty() ? name : std::move(tag), std::move(p))));
    return f;
  }

  EventLog& log() { return *log_; }
  OmsClient& oms() { return registry_.state<OmsClient>(); }
  PmexClient& pmex() { return registry_.state<PmexClient>(); }
  Registry& registry() { return registry_; }
  Runtime& runtime() { return runtime_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  // Declared first and therefore destroyed last, after the dispatcher and the registry.
  Runtime runtime_;
  std::filesystem::path dir_;
  Registry registry_;
  std::shared_ptr<EventLog> log_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace qm::testing
