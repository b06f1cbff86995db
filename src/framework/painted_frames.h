// The page's frames as a see-through window paints them itself, on the native frame path
// (frame_path.h): the frame channel from the page's web process (frame_channel.h), the frame to
// paint (frame_layer.h), and the way back to the web view's own path when the web process has no
// channel to give, the channel fails, or the frames extension is left out. Until the first frame
// comes, and after the channel stops, the web view shows the page's frames. WebWindow owns one
// for each window that may paint frames and forwards its signals here. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "framework/frame_channel.h"
#include "framework/frame_layer.h"

namespace nibblet::framework {

class Runtime;
class WebWindow;

class PaintedFrames {
 public:
  // For `owner`, whose GTK window is `window`.
  PaintedFrames(Runtime& runtime, const WebWindow& owner, GtkWidget* window);
  PaintedFrames(const PaintedFrames&) = delete;
  PaintedFrames& operator=(const PaintedFrames&) = delete;

  // A message from the web process: true when it was the frame channel's (the channel, or the
  // extension's failure to make one).
  bool take_user_message(WebKitUserMessage* message);
  // The page's bridge reported whether its web process runs the frames extension.
  void take_frames_report(WebKitJavascriptResult* result);
  // The web processes go on without the frames extension: the log says why.
  void extension_left_out(std::string_view why);
  // Back to the web view's own path (the page learns it at its next frame), with the reason for
  // the log; no line when `why` is empty.
  void stop_frame_channel(std::string_view why = {});
  // The page's web process ended: the next one's page answers with a channel of its own.
  void web_process_ended();
  // The window's draw handler, after the web view has drawn: the frame on top, while painting.
  void draw(GtkWidget* widget, cairo_t* cr);

 private:
  // A channel from the web process: the first, or a larger one for larger frames.
  void take_frame_channel(FrameChannelReader channel);
  static gboolean on_frame_ready(int fd, GIOCondition condition, gpointer self);
  void log_frame_path(std::string_view what);

  Runtime& runtime_;
  const WebWindow& owner_;
  GtkWidget* const window_;
  FrameLayer frame_layer_;
  std::unique_ptr<FrameChannelReader> frame_channel_;  // from the page's web process
  guint frame_watch_ = 0;                              // its wake-ups
  // The window paints the channel's frames: the web process's extension answered with a channel
  // and a first frame. Until then, and after it stops, the web view shows the page's frames.
  bool painting_frames_ = false;
  bool told_frames_absent_ = false;  // the log says so once per web process
};

}  // namespace nibblet::framework
