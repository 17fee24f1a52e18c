#pragma once
// Takes each message a page sends and hands it on: a command to the dispatcher, a shell
// function call to the shell's page functions. Whatever cannot go on is refused in the
// sender's page with a text.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "base/dispatcher.h"
#include "base/json_text.h"
#include "event_queue.h"
#include "script_reply.h"
#include "web_window.h"

namespace qm::shell {

class AppShell;

class MessageRouter {
 public:
  MessageRouter(AppShell& shell, Dispatcher& dispatcher, std::shared_ptr<EventQueue> queue)
      : shell_(shell), dispatcher_(dispatcher), queue_(std::move(queue)) {}

  void route(WebWindow& sender, JSCValue* value, WebKitScriptMessageReply* reply);

 private:
  // Why a message was refused; nothing once it went on (and took the answer along).
  using Refusal = std::optional<std::string>;

  Refusal route_message(WebWindow& sender, const Json& message, ScriptReply& answer);
  Refusal route_command(WebWindow& sender, const Json& message, ScriptReply& answer);
  Refusal route_shell_call(WebWindow& sender, const Json& message, ScriptReply& answer);
  Responder responder(WebWindow& sender, ScriptReply& answer) const;

  AppShell& shell_;
  Dispatcher& dispatcher_;
  std::shared_ptr<EventQueue> queue_;
};

}  // namespace qm::shell
