/*
 * Takes each closing through its stages: wait for the pages' answers, pause, then call done. The
 * last answer and the time-out compete to end the wait in stop_waiting, and whichever comes first
 * shuts the other out. The timers and answers arrive as main loop callbacks, so the loop must keep
 * turning after run returns.
 */
#include "close_hooks.h"

#include <memory>
#include <string_view>
#include <utility>

#include "bridge_script.h"
#include "gobject_ptr.h"

namespace qm::shell {

CloseHooks::~CloseHooks() {
  // Pending timers hold the addresses of map entries, which go with this object.
  for (auto& [id, closing] : closings_) {
    if (closing.source != 0) g_source_remove(closing.source);
  }
}

void CloseHooks::run(const std::vector<WebKitWebView*>& views, CloseTiming timing, std::function<void()> done,
                     std::function<void()> settling) {
  const std::uint64_t id = ++next_id_;
  // A map entry keeps its address while others come and go, so the timers can point to it. Answers
  // carry the id instead, because they can outlive the entry.
  Closing& closing = closings_[id];
  closing.owner = this;
  closing.id = id;
  closing.timing = timing;
  closing.unanswered = views.size();
  closing.settling = std::move(settling);
  closing.done = std::move(done);
  if (views.empty()) {
    // With no pages and a zero pause, settling and done are both called before run returns.
    stop_waiting(closing, timing.settle_after_answers_ms);
    return;
  }
  closing.source = g_timeout_add(
      timing.hook_timeout_ms,
      [](gpointer data) -> gboolean {
        auto& c = *static_cast<Closing*>(data);
        // Cleared first: stop_waiting may store the pause's source here or, with a zero pause,
        // erase the entry, so c must not be touched after that call.
        c.source = 0;
        c.owner->stop_waiting(c, c.timing.settle_after_timeout_ms);
        return G_SOURCE_REMOVE;
      },
      &closing);
  const std::string_view hook = before_close_script();
  for (WebKitWebView* view : views) {
    // Freed by the callback, which WebKit always calls (with an error when the view went first).
    webkit_web_view_evaluate_javascript(view, hook.data(), static_cast<gssize>(hook.size()), nullptr, nullptr, nullptr,
                                        &CloseHooks::on_hook_answered, new HookCall{this, id});
  }
}

void CloseHooks::on_hook_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HookCall> call(static_cast<HookCall*>(data));
  ErrorSlot error;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
    g_object_unref(value);
  }
  // An error counts as an answer too, so a page that has gone does not hold up the closing.
  call->owner->answered(call->closing);
}

void CloseHooks::answered(std::uint64_t id) {
  const auto it = closings_.find(id);
  // An answer that comes during the pause must not start a second one.
  if (it == closings_.end() || !it->second.waiting) return;
  Closing& closing = it->second;
  if (--closing.unanswered > 0) return;
  if (closing.source != 0) g_source_remove(closing.source);
  closing.source = 0;
  // The hooks' own calls (storage writes, a workspace save) are in; the pause lets late
  // ones land.
  stop_waiting(closing, closing.timing.settle_after_answers_ms);
}

void CloseHooks::stop_waiting(Closing& closing, unsigned settle_ms) {
  closing.waiting = false;
  if (closing.settling) closing.settling();
  if (settle_ms == 0) {
    finish(closing.id);
    return;
  }
  closing.source = g_timeout_add(
      settle_ms,
      [](gpointer data) -> gboolean {
        auto& c = *static_cast<Closing*>(data);
        c.source = 0;
        c.owner->finish(c.id);
        return G_SOURCE_REMOVE;
      },
      &closing);
}

void CloseHooks::finish(std::uint64_t id) {
  const auto it = closings_.find(id);
  if (it == closings_.end()) return;
  // Moved out before the entry is erased, so done is not destroyed while it runs and may start
  // another closing.
  auto done = std::move(it->second.done);
  closings_.erase(it);
  done();
}

}  // namespace qm::shell
