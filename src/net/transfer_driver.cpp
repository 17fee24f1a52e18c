#include "transfer_driver.h"

#include <iterator>
#include <thread>
#include <utility>

namespace qm::net {
namespace {

struct MultiDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURLM* m) const { curl->multi_cleanup(m); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// One transfer at a time per handle, so one idle connection each bounds the client's
// total by the number of handles kept.
MultiHandle open_multi(const CurlLibrary& curl) {
  MultiHandle multi(curl.multi_init(), MultiDeleter{&curl});
  if (multi && curl.multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, 1L) != CURLM_OK) multi.reset();
  return multi;
}

// The easy handle on the multi handle for as long as it runs.
class Attached {
 public:
  Attached(const CurlLibrary& curl, CURLM* multi, CURL* easy)
      : curl_(curl), multi_(multi), easy_(easy), added_(curl.multi_add_handle(multi, easy)) {}
  ~Attached() {
    if (added_ == CURLM_OK) curl_.multi_remove_handle(multi_, easy_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

  bool ok() const { return added_ == CURLM_OK; }

 private:
  const CurlLibrary& curl_;
  CURLM* multi_;
  CURL* easy_;
  CURLMcode added_;
};

// The loop curl_easy_perform runs: wait at most a second (the progress callback, and
// with it cancelling, is seen at least that often), then let the transfer move on.
// Once the request is under way the thread would only wait: while_waiting runs then.
CURLcode drive(const CurlLibrary& curl, CURLM* multi, const std::function<void()>& while_waiting) {
  CURLMcode mc = CURLM_OK;
  bool waited = !while_waiting;
  for (;;) {
    mc = curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
    int running = 0;
    if (mc == CURLM_OK) mc = curl.multi_perform(multi, &running);
    if (mc != CURLM_OK) break;
    if (running != 0 && !waited) {
      waited = true;
      while_waiting();
    }
    if (running == 0) {
      int queued = 0;
      if (const CURLMsg* msg = curl.multi_info_read(multi, &queued); msg != nullptr && msg->msg == CURLMSG_DONE) {
        return msg->data.result;
      }
    }
  }
  return mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

}  // namespace

struct TransferDriver::Kept {
  std::string destination;  // of the last transfer it ran
  MultiHandle multi;
  std::thread::id thread;  // that ran it
};

TransferDriver::TransferDriver(std::size_t max_idle) : max_idle_(max_idle) {}

TransferDriver::~TransferDriver() = default;

TransferDriver::Kept TransferDriver::take(const CurlLibrary& curl, std::string_view destination) {
  {
    const std::lock_guard lock(mutex_);
    // The most recent handle that went there, this thread's own first: what its
    // transfers allocate is then mostly freed by the thread that allocated it, without
    // taking another thread's allocator lock. Another destination's keeps its connection.
    const auto here = std::this_thread::get_id();
    auto match = idle_.rend();
    for (auto k = idle_.rbegin(); k != idle_.rend(); ++k) {
      if (k->destination != destination) continue;
      if (match == idle_.rend()) match = k;
      if (k->thread == here) {
        match = k;
        break;
      }
    }
    if (match != idle_.rend()) {
      const auto at = std::prev(match.base());
      Kept kept = std::move(*at);
      idle_.erase(at);
      return kept;
    }
  }
  return Kept{std::string(destination), open_multi(curl), {}};
}

void TransferDriver::give_back(Kept kept) {
  kept.thread = std::this_thread::get_id();
  Kept stalest;
  {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(kept));
    if (idle_.size() <= max_idle_) return;
    stalest = std::move(idle_.front());
    idle_.erase(idle_.begin());
  }
  // Past the limit the least recently used handle closes its connection, outside the lock.
}

CURLcode TransferDriver::perform(const CurlLibrary& curl, CURL* easy, std::string_view destination,
                                 const std::function<void()>& while_waiting) {
  Kept kept = take(curl, destination);
  // Without a multi handle the transfer runs on its own, its connection not kept.
  if (!kept.multi) return curl.easy_perform(easy);
  CURLcode rc = CURLE_OK;
  {
    const Attached attached(curl, kept.multi.get(), easy);
    rc = attached.ok() ? drive(curl, kept.multi.get(), while_waiting) : curl.easy_perform(easy);
  }
  give_back(std::move(kept));
  return rc;
}

}  // namespace qm::net
