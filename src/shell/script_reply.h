#pragma once
// The pending answer of one page message. Touched only on the GTK thread: it is created
// in the message handler and answered (then released) by the event-queue drain.
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

namespace qm::shell {

class ScriptReply {
 public:
  ScriptReply() = default;
  // Takes a reference of its own on the reply and on the context its value lives in.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(reply ? webkit_script_message_reply_ref(reply) : nullptr),
        context_(context ? JSC_CONTEXT(g_object_ref(context)) : nullptr) {}
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;
  ScriptReply(ScriptReply&& o) noexcept
      : reply_(std::exchange(o.reply_, nullptr)), context_(std::exchange(o.context_, nullptr)) {}
  ScriptReply& operator=(ScriptReply&& o) noexcept {
    if (this != &o) {
      release();
      reply_ = std::exchange(o.reply_, nullptr);
      context_ = std::exchange(o.context_, nullptr);
    }
    return *this;
  }
  ~ScriptReply() {
    // An unanswered reply still settles the page's promise.
    if (reply_) answer(false, "the call was dropped");
  }

  explicit operator bool() const { return reply_ != nullptr; }

  // ok: text is the JSON text the promise resolves with (as a string); otherwise the
  // promise rejects with an Error whose message is text.
  void answer(bool ok, const std::string& text) {
    if (!reply_) return;
    if (ok && context_) {
      JSCValue* value = jsc_value_new_string(context_, text.c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, ok ? "no script context for the answer" : text.c_str());
    }
    release();
  }

 private:
  void release() {
    if (reply_) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    if (context_) g_object_unref(std::exchange(context_, nullptr));
  }
  WebKitScriptMessageReply* reply_ = nullptr;
  JSCContext* context_ = nullptr;
};

}  // namespace qm::shell
