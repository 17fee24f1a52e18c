#include "transfer_driver.h"

#include <memory>

namespace qm::net {
namespace {

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Null when libcurl could not build one: the thread's transfers then run on their own.
CURLM* thread_multi() {
  thread_local const MultiHandle multi(curl_multi_init());
  return multi.get();
}

// The easy handle on the multi handle for as long as it runs.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy), added_(curl_multi_add_handle(multi, easy)) {}
  ~Attached() {
    if (added_ == CURLM_OK) curl_multi_remove_handle(multi_, easy_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

  bool ok() const { return added_ == CURLM_OK; }

 private:
  CURLM* multi_;
  CURL* easy_;
  CURLMcode added_;
};

// The loop curl_easy_perform runs: wait at most a second (the progress callback, and
// with it cancelling, is seen at least that often), then let the transfer move on.
CURLcode drive(CURLM* multi) {
  CURLMcode mc = CURLM_OK;
  for (;;) {
    mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    int running = 0;
    if (mc == CURLM_OK) mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      if (const CURLMsg* msg = curl_multi_info_read(multi, &queued); msg != nullptr && msg->msg == CURLMSG_DONE) {
        return msg->data.result;
      }
    }
  }
  return mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

}  // namespace

CURLcode perform_transfer(CURL* easy, long max_connects) {
  CURLM* multi = thread_multi();
  if (multi == nullptr) return curl_easy_perform(easy);
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, max_connects);
  const Attached attached(multi, easy);
  // Refused while this thread is inside one of the multi handle's callbacks.
  if (!attached.ok()) return curl_easy_perform(easy);
  return drive(multi);
}

}  // namespace qm::net
