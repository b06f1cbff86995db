// The web process that every window shares, over its whole life, on either frame path: on the
// native one the frames extension's folder is checked again and given to WebKit (or not) before
// every start; a start whose page does not come up, and a page that stops answering, are ended;
// an end the program asked for that WebKit does not carry out is forced (the process is killed by
// its id, as a child of the program's); every end is logged once per window with its cause, and
// the windows load their pages again after the policy's wait. WebProcessPolicy
// (web_process_policy.h) decides; this keeps its clock and its tick, measures the waits for a CPU
// and acts on the windows, through Runtime. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "framework/child_processes.h"
#include "framework/run_queue_waits.h"
#include "framework/web_process_policy.h"

namespace nibblet::framework {

class Runtime;

class WebProcessSupervisor {
 public:
  // A web process that the program ended and that still runs this long after is killed (see
  // kill_ended_processes_still_running).
  static constexpr std::chrono::seconds kKillAfter{5};

  explicit WebProcessSupervisor(Runtime& runtime) : runtime_(runtime) {}
  ~WebProcessSupervisor();
  WebProcessSupervisor(const WebProcessSupervisor&) = delete;
  WebProcessSupervisor& operator=(const WebProcessSupervisor&) = delete;

  // Follows the web processes of `context`, on the frame path the runtime chose at start.
  void supervise(WebKitWebContext* context);

  // Whether the next web process may load the frames extension.
  bool extension_wanted() const { return policy_.extension_wanted(); }
  // What the windows see of the web process: a page came up in it, the pet's page drew.
  void page_committed() { policy_.page_committed(); }
  void page_drew() { policy_.page_drew(); }
  // A window heard its web process end.
  void web_process_terminated(WebKitWebProcessTerminationReason reason);

 private:
  static void on_web_process_starting(WebKitWebContext* context, gpointer self);
  static gboolean on_tick(gpointer self);
  static void on_probe_answer(GObject* view, GAsyncResult* result, gpointer probe);
  void ask_for_answer();
  // Asks WebKit to end the web process through every window (each may hold it), and notes the
  // web processes running now, to be killed if they outlive kKillAfter.
  void end_web_process();
  void kill_ended_processes_still_running(WebProcessPolicy::Clock::time_point now);
  // Logs the end once per window, and has each window load its page again after the wait.
  void handle(const WebProcessPolicy::End& end);
  // Leaves the frames extension out of later web processes; the windows that paint frames log why
  // (the first time).
  void leave_out_frames_extension(const std::string& why);

  struct EndedProcess {
    ProcessIdentity identity;
    WebProcessPolicy::Clock::time_point kill_at;
    bool page_came_up;  // WebKit knew the process, so it may be killed
  };

  Runtime& runtime_;
  WebProcessPolicy policy_{false};
  RunQueueWaits waits_;
  std::vector<EndedProcess> ended_processes_;
  // Web processes that did not end when asked before WebKit knew them: they end with the program.
  std::vector<ProcessIdentity> left_to_the_end_;
  guint tick_ = 0;
};

}  // namespace nibblet::framework
