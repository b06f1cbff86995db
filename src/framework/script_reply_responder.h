// The Responder of one page call: answers the page's pending promise once, from any thread. A
// responder dropped without an answer rejects the call, so no page waits forever.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <string>

#include "framework/app_handle.h"

namespace nibblet::framework {

class ScriptReplyResponder final : public Responder {
 public:
  // Takes references to the reply and to the context of the message it answers, in which the
  // answer is made; must be made on the main thread.
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context);
  ~ScriptReplyResponder() override;

  void resolve(const Json& value) override;
  void resolve_raw(std::string json_text) override;
  void reject(std::string message) override;

  bool answered() const { return answered_.load(); }

 private:
  // Sends the reply text (built on the caller's thread) on the main thread.
  void send(std::string reply_text);

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

}  // namespace nibblet::framework
