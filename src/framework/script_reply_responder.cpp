#include "framework/script_reply_responder.h"

#include "framework/bridge_message.h"
#include "framework/main_thread.h"

namespace nibblet::framework {
namespace {

// Reply values are plain JSON texts; one JavaScriptCore context on the main thread makes them.
JSCContext* reply_context() {
  static JSCContext* context = jsc_context_new();
  return context;
}

void deliver(WebKitScriptMessageReply* reply, const std::string& text) {
  g_autoptr(JSCValue) value = jsc_value_new_string(reply_context(), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
}

}  // namespace

ScriptReplyResponder::ScriptReplyResponder(WebKitScriptMessageReply* reply)
    : reply_(webkit_script_message_reply_ref(reply)) {}

ScriptReplyResponder::~ScriptReplyResponder() {
  WebKitScriptMessageReply* reply = reply_;
  const bool unanswered = !answered_.exchange(true);
  // Always queued, so that it runs after an answer that another thread queued before.
  main_thread::post([reply, unanswered] {
    if (unanswered) deliver(reply, bridge_reply_error("the command ended without a reply"));
    webkit_script_message_reply_unref(reply);
  });
}

void ScriptReplyResponder::send(std::string reply_text) {
  if (answered_.exchange(true)) return;
  // The reply stays referenced until the destructor's task, which is queued after this one.
  main_thread::run_or_post(
      [reply = reply_, text = std::move(reply_text)] { deliver(reply, text); });
}

void ScriptReplyResponder::resolve(const Json& value) {
  send(bridge_reply_value(value));
}

void ScriptReplyResponder::resolve_raw(std::string json_text) {
  send(bridge_reply_raw(json_text));
}

void ScriptReplyResponder::reject(std::string message) {
  send(bridge_reply_error(message));
}

}  // namespace nibblet::framework
