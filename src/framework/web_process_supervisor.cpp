#include "framework/web_process_supervisor.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/frame_path.h"
#include "framework/runtime.h"
#include "framework/web_window.h"

namespace nibblet::framework {
namespace {

using Clock = WebProcessPolicy::Clock;
using Cause = WebProcessPolicy::Cause;

// Runs on the web process's main thread, where the page runs: a hang there leaves it unanswered.
constexpr char kProbeScript[] = "0";

struct Probe {
  std::weak_ptr<Runtime> runtime;
  std::uint64_t serial;
};

std::string cause_text(const WebProcessPolicy::End& end) {
  switch (end.cause) {
    case Cause::kCrashed:
      return "crashed or was killed";
    case Cause::kExceededMemoryLimit:
      return "exceeded its memory limit";
    case Cause::kDidNotStart:
      return "had not started the page " + std::to_string(end.silent_for.count()) +
             " s after it started and was ended";
    case Cause::kStoppedAnswering:
      return "stopped answering for " + std::to_string(end.silent_for.count()) + " s and was ended";
  }
  return "ended";
}

}  // namespace

WebProcessSupervisor::~WebProcessSupervisor() {
  if (tick_) g_source_remove(tick_);
}

void WebProcessSupervisor::supervise(WebKitWebContext* context) {
  policy_ = WebProcessPolicy(runtime_.frame_path().path == FramePath::kNative);
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_web_process_starting), this);
  tick_ =
      g_timeout_add_seconds(static_cast<guint>(WebProcessPolicy::kAskEvery.count()), on_tick, this);
}

void WebProcessSupervisor::on_web_process_starting(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<WebProcessSupervisor*>(data);
  bool with_extension = false;
  if (self->runtime_.frame_path().path == FramePath::kNative) {
    const std::string& extension_dir = self->runtime_.frame_path().extension_dir;
    // WebKit opens the folder by this path when the process loads its extensions: the check holds
    // until then because every folder on the way can only be changed by root or the user.
    with_extension = self->policy_.extension_wanted();
    if (with_extension) {
      if (auto unsafe = unsafe_extension_dir(extension_dir)) {
        self->leave_out_frames_extension(*unsafe);
        with_extension = false;
      }
    }
    // An empty folder name: the web process loads no extension.
    webkit_web_context_set_web_extensions_directory(context,
                                                    with_extension ? extension_dir.c_str() : "");
  }
  self->policy_.starting(Clock::now(), with_extension);
}

gboolean WebProcessSupervisor::on_tick(gpointer data) {
  auto* self = static_cast<WebProcessSupervisor*>(data);
  const Clock::time_point now = Clock::now();
  self->kill_ended_processes_still_running(now);
  const std::optional<Clock::duration> waited = self->waits_.since_last();
  switch (self->policy_.watch(now, waited)) {
    case WebProcessPolicy::Action::kNone:
      break;
    case WebProcessPolicy::Action::kAsk:
      self->ask_for_answer();
      break;
    case WebProcessPolicy::Action::kEnd:
      self->end_web_process();
      break;
    case WebProcessPolicy::Action::kTakeAsEnded:
      // WebKit did not carry the end out (the process was killed by then): the windows load
      // their pages again all the same.
      if (auto end = self->policy_.ended(now, Cause::kCrashed)) self->handle(*end);
      break;
  }
  return G_SOURCE_CONTINUE;
}

void WebProcessSupervisor::ask_for_answer() {
  // The windows share the web process: the page of any of them answers for it.
  for (const auto& window : runtime_.windows_now()) {
    if (!window->runs_page()) continue;
    webkit_web_view_evaluate_javascript(
        window->web_view(), kProbeScript, -1, nullptr, nullptr, nullptr, on_probe_answer,
        new Probe{runtime_.weak_from_this(), policy_.probe_serial()});
    return;
  }
  policy_.no_page_runs(Clock::now());
}

void WebProcessSupervisor::on_probe_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  // A result, or an error (the script failed, or the view or its web process went): either way
  // the call came back; an error of a web process that ended is too late to count.
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (auto runtime = probe->runtime.lock()) {
    runtime->web_processes().policy_.answered(probe->serial);
  }
  delete probe;
}

void WebProcessSupervisor::end_web_process() {
  std::vector<ProcessIdentity> running;
  for_each_child_process(
      [](pid_t pid, void* data) {
        if (!is_web_process(pid)) return;
        static_cast<std::vector<ProcessIdentity>*>(data)->push_back(process_identity(pid));
      },
      &running);
  const Clock::time_point kill_at = Clock::now() + kKillAfter;
  const bool page_came_up = policy_.ending_cause() == Cause::kStoppedAnswering;
  for (const ProcessIdentity& identity : running) {
    // One ended before is judged as it was then.
    const bool known = std::ranges::find(left_to_the_end_, identity) != left_to_the_end_.end() ||
                       std::ranges::any_of(ended_processes_, [&](const EndedProcess& ended) {
                         return ended.identity == identity;
                       });
    if (!known) ended_processes_.push_back({identity, kill_at, page_came_up});
  }
  // A window whose page waits to load again holds no web process, so WebKit ends nothing through
  // it: every window is asked. The first that holds it ends it, and every window hears the end.
  for (const auto& window : runtime_.windows_now()) {
    if (window->alive() && policy_.ending()) {
      webkit_web_view_terminate_web_process(window->web_view());
    }
  }
}

void WebProcessSupervisor::kill_ended_processes_still_running(Clock::time_point now) {
  std::erase_if(left_to_the_end_, [](const ProcessIdentity& identity) {
    return process_identity(identity.pid) != identity;
  });
  std::erase_if(ended_processes_, [this, now](const EndedProcess& process) {
    if (now < process.kill_at) return false;
    const ProcessIdentity& identity = process.identity;
    if (identity.started == 0 || process_identity(identity.pid) != identity) return true;
    // WebKit ends the program when a web process it starts dies before it has reported to it (it
    // reads the process's id from it). One whose page came up has; one that hangs in its start-up
    // may not have, and WebKit leaves such a one running when asked to end it: it stays until the
    // program ends (web_process_exit.h).
    if (process.page_came_up) {
      kill(identity.pid, SIGKILL);
    } else {
      left_to_the_end_.push_back(identity);
      runtime_.log("web process " + std::to_string(identity.pid) + " still runs " +
                   std::to_string(kKillAfter.count()) +
                   " s after it was ended before its page came up; it ends with the program");
    }
    return true;
  });
}

void WebProcessSupervisor::web_process_terminated(WebKitWebProcessTerminationReason reason) {
  // Only the program ends a web process through WebKit, and its end keeps the cause it was asked
  // for; one it no longer waits for was taken as come.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !policy_.ending()) return;
  const Cause heard = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? Cause::kExceededMemoryLimit
                          : Cause::kCrashed;
  if (auto end = policy_.ended(Clock::now(), heard)) handle(*end);
}

void WebProcessSupervisor::handle(const WebProcessPolicy::End& end) {
  if (end.leave_out_why) leave_out_frames_extension(*end.leave_out_why);
  std::string what = "the web process " + cause_text(end) + ", reloading the page";
  if (end.reload_after.count() > 0) {
    what += " in " + std::to_string(end.reload_after.count()) + " ms";
  }
  for (const auto& window : runtime_.windows_now()) {
    if (!window->alive()) continue;
    runtime_.log("window `" + window->label() + "`: " + what);
    window->load_again_after(end.reload_after);
  }
}

void WebProcessSupervisor::leave_out_frames_extension(const std::string& why) {
  policy_.leave_out_extension();
  for (const auto& window : runtime_.windows_now()) window->frames_extension_left_out(why);
}

}  // namespace nibblet::framework
