#include "framework/painted_frames.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <optional>
#include <string>

#include "framework/runtime.h"
#include "framework/web_window.h"
#include "framework/window_transparency.h"

namespace nibblet::framework {
namespace {

// The channel whose two descriptors (memory, wake-up) the list holds, taken from it.
std::optional<FrameChannelReader> attach_stolen(GUnixFDList* fds) {
  g_autofree int* taken = g_unix_fd_list_steal_fds(fds, nullptr);
  return FrameChannelReader::attach(taken[0], taken[1]);
}

// ": <the system's reason>" for the error number a failure message carries, else nothing.
std::string frame_channel_failure_text(GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_INT32)) return "";
  const int error = g_variant_get_int32(parameters);
  return error > 0 ? std::string(": ") + g_strerror(error) : "";
}

}  // namespace

PaintedFrames::PaintedFrames(Runtime& runtime, const WebWindow& owner, GtkWidget* window)
    : runtime_(runtime), owner_(owner), window_(window) {}

bool PaintedFrames::take_user_message(WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  const bool failed = g_strcmp0(name, kFrameChannelFailedMessage) == 0;
  if (!failed && g_strcmp0(name, kFrameChannelMessage) != 0) return false;
  if (!owner_.alive()) return true;
  runtime_.web_processes().page_drew();
  if (failed) {
    // The extension tries no more: back to (or on) the web view's path, said once.
    stop_frame_channel("the web process could not make a frame channel" +
                       frame_channel_failure_text(webkit_user_message_get_parameters(message)));
    return true;
  }
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  std::optional<FrameChannelReader> channel =
      fds && g_unix_fd_list_get_length(fds) == 2 ? attach_stolen(fds) : std::nullopt;
  if (!channel) {
    stop_frame_channel("the web process sent no frame channel that can be used");
    return true;
  }
  take_frame_channel(std::move(*channel));
  return true;
}

void PaintedFrames::take_frame_channel(FrameChannelReader channel) {
  // A larger channel from the same web process while its frames are painted: they go on being
  // painted from it, its writer told so at once (its first frame shows through the web view too).
  const bool painting = painting_frames_;
  if (frame_watch_) g_source_remove(frame_watch_);
  frame_watch_ = 0;
  if (!painting) stop_frame_channel();
  frame_channel_ = std::make_unique<FrameChannelReader>(std::move(channel));
  if (painting) frame_channel_->set_shown(true);
  frame_watch_ = g_unix_fd_add(frame_channel_->wake_fd(), G_IO_IN, on_frame_ready, this);
}

void PaintedFrames::take_frames_report(WebKitJavascriptResult* result) {
  WebProcessSupervisor& web_processes = runtime_.web_processes();
  JSCValue* value = result ? webkit_javascript_result_get_js_value(result) : nullptr;
  g_autofree char* report =
      value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  // The extension runs in the web process: its channel comes with the page's first frame.
  if (g_strcmp0(report, "present") == 0) return;
  // The page's bridge found no extension in its web process: the web view keeps drawing. Where the
  // extension was left out on purpose the log has said why.
  web_processes.page_drew();
  if (painting_frames_) return;
  // The page draws through the web view, which a see-through window shows on WebKit's composited
  // path, also where the extension was left out on purpose.
  set_window_paints_frames(window_, false);
  if (told_frames_absent_ || !web_processes.extension_wanted()) return;
  told_frames_absent_ = true;
  log_frame_path("webview (its web extension is not running in the web process)");
}

void PaintedFrames::extension_left_out(std::string_view why) {
  if (!owner_.alive()) return;
  // Raising the policy needs no web process to end first.
  set_window_paints_frames(window_, false);
  log_frame_path("webview (" + std::string(why) + ")");
}

gboolean PaintedFrames::on_frame_ready(int, GIOCondition, gpointer data) {
  auto* self = static_cast<PaintedFrames*>(data);
  FrameChannelReader& channel = *self->frame_channel_;
  const ChannelFrame* frame = channel.take();
  if (channel.broken()) {
    self->frame_watch_ = 0;  // goes with this return
    self->stop_frame_channel("the frame channel's wake-up was made blocking");
    return G_SOURCE_REMOVE;
  }
  if (frame && self->frame_layer_.take(frame->width, frame->height, frame->rgba.data(),
                                       frame->rgba.size(), frame->opacity)) {
    if (!self->painting_frames_) {
      // The first frame to paint: from the page's next frame on, the web view shows none.
      self->painting_frames_ = true;
      channel.set_shown(true);
      set_window_paints_frames(self->window_, true);
      self->log_frame_path("native, its web extension answered");
    }
    gtk_widget_queue_draw(self->window_);
  }
  return G_SOURCE_CONTINUE;
}

void PaintedFrames::stop_frame_channel(std::string_view why) {
  if (frame_watch_) g_source_remove(frame_watch_);
  frame_watch_ = 0;
  // A web process that still runs hears it at the page's next frame and draws through the web
  // view again.
  if (frame_channel_) frame_channel_->set_shown(false);
  frame_channel_.reset();
  if (painting_frames_ && owner_.alive()) gtk_widget_queue_draw(window_);
  painting_frames_ = false;
  // Without a reason the web process has ended: the next one is meant to answer again.
  if (why.empty()) return;
  if (owner_.alive()) set_window_paints_frames(window_, false);
  log_frame_path("webview (" + std::string(why) + ")");
}

void PaintedFrames::web_process_ended() {
  stop_frame_channel();
  told_frames_absent_ = false;
}

void PaintedFrames::log_frame_path(std::string_view what) {
  runtime_.log("window `" + owner_.label() + "`: frame path: " + std::string(what));
}

void PaintedFrames::draw(GtkWidget* widget, cairo_t* cr) {
  if (!painting_frames_) return;
  // Under a compositing manager the window is see-through: only the frame shows.
  frame_layer_.paint(cr, gtk_widget_get_allocated_width(widget),
                     gtk_widget_get_allocated_height(widget),
                     gdk_screen_is_composited(gtk_widget_get_screen(widget)));
}

}  // namespace nibblet::framework
