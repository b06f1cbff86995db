#include "framework/web_process_supervisor.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/frame_path.h"
#include "framework/runtime.h"
#include "framework/web_window.h"

namespace nibblet::framework {
namespace {

// Runs on the web process's main thread, where the page runs: a hang there leaves it unanswered.
constexpr char kProbeScript[] = "0";

struct Probe {
  std::weak_ptr<Runtime> runtime;
  std::uint64_t serial;
};

void on_probe_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  // A result, or an error (the script failed, or the view or its web process went): either way
  // the call came back; an error of a web process that ended is too late to count.
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (auto runtime = probe->runtime.lock()) {
    runtime->web_processes().policy().answered(probe->serial);
  }
  delete probe;
}

}  // namespace

WebProcessSupervisor::~WebProcessSupervisor() {
  if (answer_watch_) g_source_remove(answer_watch_);
}

void WebProcessSupervisor::supervise(WebKitWebContext* context) {
  const bool native = runtime_.frame_path().path == FramePath::kNative;
  policy_ = WebProcessPolicy(native);
  if (native) {
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_web_process_starting),
                     this);
  }
  // On either path a web process may stop answering (a hang in a driver or in WebKit).
  answer_watch_ = g_timeout_add_seconds(static_cast<guint>(WebProcessPolicy::kAskEvery.count()),
                                        on_answer_watch, this);
}

void WebProcessSupervisor::on_web_process_starting(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<WebProcessSupervisor*>(data);
  WebProcessPolicy& policy = self->policy_;
  const std::string& extension_dir = self->runtime_.frame_path().extension_dir;
  // WebKit opens the folder by this path when the process loads its extensions: the check holds
  // until then because every folder on the way can only be changed by root or the user.
  bool with_extension = policy.extension_wanted();
  if (with_extension) {
    if (auto unsafe = unsafe_extension_dir(extension_dir)) {
      self->leave_out_frames_extension(*unsafe);
      with_extension = false;
    }
  }
  // An empty folder name: the web process loads no extension.
  webkit_web_context_set_web_extensions_directory(context,
                                                  with_extension ? extension_dir.c_str() : "");
  policy.starting(WebProcessPolicy::Clock::now(), with_extension);
  if (self->start_watch_) g_source_remove(self->start_watch_);
  self->start_watch_ = 0;
  if (with_extension) {
    self->start_watch_ = g_timeout_add_seconds(
        static_cast<guint>(WebProcessPolicy::kStartLimit.count()), on_start_overdue, self);
  }
}

gboolean WebProcessSupervisor::on_start_overdue(gpointer data) {
  auto* self = static_cast<WebProcessSupervisor*>(data);
  self->start_watch_ = 0;
  if (self->policy_.ending_on_purpose()) return G_SOURCE_REMOVE;  // the answer watch ends it
  std::optional<std::string> why = self->policy_.start_overdue();
  if (!self->policy_.ending_on_purpose()) return G_SOURCE_REMOVE;
  if (why) self->leave_out_frames_extension(*why);
  // Ending the web process that hangs lets the windows load their pages in a new one, which
  // comes without the extension.
  for (const auto& window : self->runtime_.windows_now()) {
    if (!window->alive()) continue;
    webkit_web_view_terminate_web_process(window->web_view());
    break;  // they share it
  }
  return G_SOURCE_REMOVE;
}

gboolean WebProcessSupervisor::on_answer_watch(gpointer data) {
  auto* self = static_cast<WebProcessSupervisor*>(data);
  // The windows share the web process: the page of any of them answers for it.
  std::shared_ptr<WebWindow> asked;
  for (const auto& window : self->runtime_.windows_now()) {
    if (window->runs_page()) {
      asked = window;
      break;
    }
  }
  if (!asked) return G_SOURCE_CONTINUE;
  switch (self->policy_.watch(WebProcessPolicy::Clock::now())) {
    case WebProcessPolicy::Watch::kWait:
      break;
    case WebProcessPolicy::Watch::kAsk:
      webkit_web_view_evaluate_javascript(
          asked->web_view(), kProbeScript, -1, nullptr, nullptr, nullptr, on_probe_answer,
          new Probe{self->runtime_.weak_from_this(), self->policy_.probe_serial()});
      break;
    case WebProcessPolicy::Watch::kEnd:
      // Every window hears the end and loads its page again (WebWindow).
      webkit_web_view_terminate_web_process(asked->web_view());
      break;
  }
  return G_SOURCE_CONTINUE;
}

std::chrono::milliseconds WebProcessSupervisor::ended() {
  // The start watch was for the web process that ended.
  if (start_watch_) g_source_remove(start_watch_);
  start_watch_ = 0;
  WebProcessPolicy::AfterEnd after = policy_.ended(WebProcessPolicy::Clock::now());
  if (after.leave_out_why) leave_out_frames_extension(*after.leave_out_why);
  return after.reload_after;
}

void WebProcessSupervisor::leave_out_frames_extension(const std::string& why) {
  policy_.leave_out_extension();
  for (const auto& window : runtime_.windows_now()) window->frames_extension_left_out(why);
}

}  // namespace nibblet::framework
