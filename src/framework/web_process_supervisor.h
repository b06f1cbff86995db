// The starts and ends of the web process that every window shares, as they happen: on the native
// frame path the frames extension's folder is checked again and given to WebKit (or not) before
// every start, and a start whose page does not come up is ended; the answer watch ends a web
// process that stops answering; an end tells the windows when to reload. WebProcessPolicy
// (web_process_policy.h) decides; this keeps its clock and timers and acts on the windows, through
// Runtime. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "framework/web_process_policy.h"

namespace nibblet::framework {

class Runtime;

class WebProcessSupervisor {
 public:
  explicit WebProcessSupervisor(Runtime& runtime) : runtime_(runtime) {}
  ~WebProcessSupervisor();
  WebProcessSupervisor(const WebProcessSupervisor&) = delete;
  WebProcessSupervisor& operator=(const WebProcessSupervisor&) = delete;

  // Follows the web processes of `context`, on the frame path the runtime chose at start: checks
  // the extension before each starts (native path) and starts the answer watch.
  void supervise(WebKitWebContext* context);

  WebProcessPolicy& policy() { return policy_; }
  // The web process ended: how long the windows wait before they reload their pages; the log says
  // once when the frames extension is left out from now on.
  std::chrono::milliseconds ended();

 private:
  static void on_web_process_starting(WebKitWebContext* context, gpointer self);
  static gboolean on_start_overdue(gpointer self);
  // The answer watch's tick: asks the web process for an answer, or ends it when it has not
  // answered for too long.
  static gboolean on_answer_watch(gpointer self);
  // Leaves the frames extension out of later web processes; the windows that paint frames log why
  // (the first time).
  void leave_out_frames_extension(const std::string& why);

  Runtime& runtime_;
  WebProcessPolicy policy_{false};
  guint start_watch_ = 0;   // kStartLimit after a start with the extension
  guint answer_watch_ = 0;  // every kAskEvery
};

}  // namespace nibblet::framework
