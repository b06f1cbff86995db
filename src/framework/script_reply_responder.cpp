#include "framework/script_reply_responder.h"

#include "framework/bridge_message.h"
#include "framework/main_thread.h"

namespace nibblet::framework {
namespace {

// Reply values are plain JSON texts, made in the context of the message they answer: a
// JavaScriptCore context of the program's own would be a second virtual machine on the main
// thread beside WebKit's, and strings of both met in WebKit's allocator (it ended the program
// with "pas panic: deallocation did fail" under resizes).
void deliver(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  g_autoptr(JSCValue) value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
}

}  // namespace

ScriptReplyResponder::ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

ScriptReplyResponder::~ScriptReplyResponder() {
  WebKitScriptMessageReply* reply = reply_;
  JSCContext* context = context_;
  const bool unanswered = !answered_.exchange(true);
  // Always queued, so that it runs after an answer that another thread queued before.
  main_thread::post([reply, context, unanswered] {
    if (unanswered)
      deliver(reply, context, bridge_reply_error("the command ended without a reply"));
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void ScriptReplyResponder::send(std::string reply_text) {
  if (answered_.exchange(true)) return;
  // The reply and its context stay referenced until the destructor's task, which is queued after
  // this one.
  main_thread::run_or_post([reply = reply_, context = context_, text = std::move(reply_text)] {
    deliver(reply, context, text);
  });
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
