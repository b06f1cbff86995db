// The shared web process's starts and ends: on the native frame path the frames extension's folder
// is checked again and given to WebKit (or not) before every start and a start whose page does not
// come up is ended; an end decides when the windows reload (web_process_restarts.h).
#include <vector>

#include "framework/runtime.h"
#include "framework/web_window.h"

namespace nibblet::framework {

void Runtime::on_web_process_starting(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<Runtime*>(data);
  WebProcessRestarts& restarts = self->restarts_;
  // WebKit opens the folder by this path when the process loads its extensions: the check holds
  // until then because every folder on the way can only be changed by root or the user.
  bool with_extension = restarts.extension_wanted();
  if (with_extension) {
    if (auto unsafe = unsafe_extension_dir(self->frame_path_.extension_dir)) {
      self->leave_out_frames_extension(*unsafe);
      with_extension = false;
    }
  }
  // An empty folder name: the web process loads no extension.
  webkit_web_context_set_web_extensions_directory(
      context, with_extension ? self->frame_path_.extension_dir.c_str() : "");
  restarts.starting(WebProcessRestarts::Clock::now(), with_extension);
  if (self->start_watch_) g_source_remove(self->start_watch_);
  self->start_watch_ = 0;
  if (with_extension) {
    self->start_watch_ = g_timeout_add_seconds(
        static_cast<guint>(WebProcessRestarts::kStartLimit.count()), on_start_overdue, self);
  }
}

gboolean Runtime::on_start_overdue(gpointer data) {
  auto* self = static_cast<Runtime*>(data);
  self->start_watch_ = 0;
  if (self->restarts_.ending_on_purpose()) return G_SOURCE_REMOVE;  // the answer watch ends it
  std::optional<std::string> why = self->restarts_.start_overdue();
  if (!self->restarts_.ending_on_purpose()) return G_SOURCE_REMOVE;
  if (why) self->leave_out_frames_extension(*why);
  // Ending the web process that hangs lets the windows load their pages in a new one, which
  // comes without the extension.
  for (const auto& window : self->windows_now()) {
    if (!window->alive()) continue;
    webkit_web_view_terminate_web_process(window->web_view());
    break;  // they share it
  }
  return G_SOURCE_REMOVE;
}

std::chrono::milliseconds Runtime::web_process_ended() {
  // The start watch was for the web process that ended.
  if (start_watch_) g_source_remove(start_watch_);
  start_watch_ = 0;
  WebProcessRestarts::AfterEnd after = restarts_.ended(WebProcessRestarts::Clock::now());
  if (after.leave_out_why) leave_out_frames_extension(*after.leave_out_why);
  return after.reload_after;
}

void Runtime::leave_out_frames_extension(const std::string& why) {
  restarts_.leave_out_extension();
  for (const auto& window : windows_now()) window->frames_extension_left_out(why);
}

std::vector<std::shared_ptr<WebWindow>> Runtime::windows_now() const {
  std::vector<std::shared_ptr<WebWindow>> windows;
  std::lock_guard lock(windows_lock_);
  for (const auto& [label, window] : windows_) windows.push_back(window);
  return windows;
}

}  // namespace nibblet::framework
