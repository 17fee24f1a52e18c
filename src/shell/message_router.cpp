/*
 * Takes one script message from JSON text to an answer: the text is checked and parsed, sorted by
 * its "kind", then handed to the dispatcher or to run_shell_function. The reply built in route
 * passes by reference through the helpers and is moved out only when a Responder is made. A helper
 * that returns a text has therefore left the reply behind for route to refuse with. Refusals go
 * through the event queue like other answers, so they keep their place behind events already
 * published.
 */
#include "message_router.h"

#include <string_view>

#include "app_shell.h"
#include "gobject_ptr.h"
#include "shell_functions.h"

namespace qm::shell {
namespace {

constexpr std::size_t kMaxMessageBytes = 64u << 20;

// The message as a JSON object, from a page of the application's own origin only.
Result<Json> read_message(const WebWindow& sender, JSCValue* value) {
  // The page is checked before the value is touched, so text from any other page is neither
  // converted nor parsed.
  if (!sender.shows_app_page()) return fail("messages are accepted only from the application's own pages");
  if (value == nullptr || !jsc_value_is_string(value)) return fail("a message must be JSON text");
  GChars raw(jsc_value_to_string(value));
  const std::string_view text = raw ? std::string_view(raw.get()) : std::string_view();
  if (text.size() > kMaxMessageBytes) return fail("the message is too large");
  auto message = parse_json(text);
  if (!message) return fail("invalid message: " + message.error());
  if (!message->is_object()) return fail("a message must be a JSON object");
  return message;
}

// The message's "args" into the payload; false when they are there but no object.
bool take_args(const Json& message, Payload& payload) {
  // Absent and null both leave the payload as it was built; an array or a string gives false.
  const auto a = message.find("args");
  if (a == message.end() || a->is_null()) return true;
  if (!a->is_object()) return false;
  payload.value = *a;
  return true;
}

}  // namespace

void MessageRouter::route(WebWindow& sender, JSCValue* value, WebKitScriptMessageReply* reply) {
  ScriptReply answer(reply, value != nullptr ? jsc_value_get_context(value) : nullptr);
  // Moves the reply out, so it can work only once per message.
  const auto refuse = [&](const std::string& text) { queue_->push_reply(sender.id(), std::move(answer), false, text); };
  try {
    auto message = read_message(sender, value);
    if (!message) return refuse(message.error());
    if (auto refused = route_message(sender, *message, answer)) refuse(*refused);
  } catch (const std::exception& e) {
    // If the exception came after responder() had taken the reply, answer is empty and the
    // Responder settles the call; pushing here would queue an empty reply.
    if (answer) refuse(std::string("the message failed: ") + e.what());
  } catch (...) {
    if (answer) refuse("the message failed");
  }
}

MessageRouter::Refusal MessageRouter::route_message(WebWindow& sender, const Json& message, ScriptReply& answer) {
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return "a message needs a \"kind\" text";
  if (*kind == "command") return route_command(sender, message, answer);
  if (*kind == "shell") return route_shell_call(sender, message, answer);
  return "unknown message kind " + kind->get<std::string>();
}

MessageRouter::Refusal MessageRouter::route_command(WebWindow& sender, const Json& message, ScriptReply& answer) {
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return "a command message needs a \"cmd\" text";
  Payload payload;
  if (!take_args(message, payload)) return "the command's \"args\" must be an object";
  const std::string name = cmd->get<std::string>();
  dispatcher_.handle(name, std::move(payload), responder(sender, answer));
  return std::nullopt;
}

MessageRouter::Refusal MessageRouter::route_shell_call(WebWindow& sender, const Json& message, ScriptReply& answer) {
  const auto fn = message.find("fn");
  if (fn == message.end() || !fn->is_string()) return "a shell message needs an \"fn\" text";
  // Absent or null leaves this empty, which run_shell_function reads as the sender itself.
  std::optional<std::string> target;
  if (const auto t = message.find("target"); t != message.end() && !t->is_null()) {
    if (!t->is_string()) return "the message's \"target\" must be a window label or null";
    target = t->get<std::string>();
  }
  Payload payload;
  if (!take_args(message, payload)) return "the function's \"args\" must be an object";
  const std::string name = fn->get<std::string>();
  // The sender's label decides, whatever window the call is aimed at.
  if (!shell_.permitted(sender.label()) || !shell_function_granted(name)) {
    return name + " not allowed for window " + sender.label();
  }
  run_shell_function(shell_, sender, name, target, payload, responder(sender, answer));
  return std::nullopt;
}

Responder MessageRouter::responder(WebWindow& sender, ScriptReply& answer) const {
  // Only the window's id is kept, so an answer from another thread never touches the window.
  return Responder(std::make_shared<QueuedReply>(queue_, sender.id(), std::move(answer)));
}

}  // namespace qm::shell
