// Loaded into the web process when the windows paint the pages' frames themselves: gives the
// program's own top-level pages the function `__nibblet_frames__(width, height, pixels, opacity)`
// (the bridge takes it for hostBridge.showFrame) that copies a frame's RGBA pixels into the page's
// frame channel (framework/frame_channel.h). The channel is made at the page's first frame (and
// again, larger, for a frame that outgrows it) and its descriptors go to the program in a user
// message; a channel that cannot be made is reported once and not tried again. The function
// answers (FrameSinkAnswer) whether the program paints the channel's frames: until then the page
// shows its frames through the web view too; and once no channel can be made, that it hands over
// no more, so the page lets go of what it kept for handing frames over.
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "framework/bridge_script.h"
#include "framework/frame_channel.h"

namespace {

using nibblet::framework::FrameChannelWriter;
using nibblet::framework::FrameSinkAnswer;
using nibblet::framework::kFrameChannelCapacity;
using nibblet::framework::kFrameChannelFailedMessage;
using nibblet::framework::kFrameChannelMessage;

using nibblet::framework::kFrameSinkFunction;
constexpr const char* kChannelKey = "nibblet-frame-channel";

std::string page_base;  // the program's pages' address prefix, from the program

// A page's frames: its channel, made at its first frame and again, larger, for a frame that
// outgrows it; or the failure to make one, after which frames are no longer handed over.
struct PageFrames {
  std::optional<FrameChannelWriter> channel;
  bool failed = false;
};

PageFrames& frames_of(WebKitWebPage* page) {
  auto* frames = static_cast<PageFrames*>(g_object_get_data(G_OBJECT(page), kChannelKey));
  if (frames) return *frames;
  frames = new PageFrames;
  g_object_set_data_full(G_OBJECT(page), kChannelKey, frames,
                         [](gpointer data) { delete static_cast<PageFrames*>(data); });
  return *frames;
}

// Tells the program that no channel could be made, so that it says so once.
void send_failure(WebKitWebPage* page, int error) {
  // Floating: sending it takes it.
  WebKitUserMessage* message =
      webkit_user_message_new(kFrameChannelFailedMessage, g_variant_new_int32(error));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

// The page's channel for a frame of width × height pixels, made (and announced) when there is none
// or the frame does not fit; null when none can be made.
FrameChannelWriter* channel_for(WebKitWebPage* page, int width, int height) {
  PageFrames& frames = frames_of(page);
  if (frames.failed || width <= 0 || height <= 0) return nullptr;
  if (frames.channel && frames.channel->fits(width, height)) return &*frames.channel;
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  // Beyond the largest channel, create() refuses with EFBIG.
  std::optional<FrameChannelWriter> made =
      FrameChannelWriter::create(std::max<uint64_t>(kFrameChannelCapacity, needed));
  const int error = errno;
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  if (!made || g_unix_fd_list_append(fds, made->memory_fd(), nullptr) < 0 ||
      g_unix_fd_list_append(fds, made->wake_fd(), nullptr) < 0) {
    frames.failed = true;
    frames.channel.reset();
    send_failure(page, made ? EMFILE : error);
    return nullptr;
  }
  // Floating: sending it takes it.
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kFrameChannelMessage, nullptr, fds);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  // In place of the old one, which the program drops when it takes the new one.
  frames.channel.emplace(std::move(*made));
  return &*frames.channel;
}

int show_frame(int width, int height, JSCValue* pixels, double opacity, gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(data);
  if (!jsc_value_is_typed_array(pixels)) return FrameSinkAnswer::kFramesNotShown;
  const JSCTypedArrayType type = jsc_value_typed_array_get_type(pixels);
  if (type != JSC_TYPED_ARRAY_UINT8_CLAMPED && type != JSC_TYPED_ARRAY_UINT8) {
    return FrameSinkAnswer::kFramesNotShown;
  }
  gsize length = 0;
  const auto* bytes = static_cast<const uint8_t*>(jsc_value_typed_array_get_data(pixels, &length));
  if (length != static_cast<gsize>(width) * static_cast<gsize>(height) * 4) {
    return FrameSinkAnswer::kFramesNotShown;
  }
  FrameChannelWriter* channel = channel_for(page, width, height);
  if (!channel && frames_of(page).failed) return FrameSinkAnswer::kFramesRefused;
  return channel && channel->write(width, height, bytes, length, opacity) && channel->shown()
             ? FrameSinkAnswer::kFramesShown
             : FrameSinkAnswer::kFramesNotShown;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || std::string(uri).rfind(page_base, 0) != 0) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  // The page object lives as long as its view; the function goes with the page's window object.
  g_autoptr(JSCValue) function =
      jsc_value_new_function(context, kFrameSinkFunction, G_CALLBACK(show_frame), page, nullptr,
                             G_TYPE_INT, 4, G_TYPE_INT, G_TYPE_INT, JSC_TYPE_VALUE, G_TYPE_DOUBLE);
  jsc_context_set_value(context, kFrameSinkFunction, function);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* data) {
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) return;
  page_base = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  if (page_base.empty()) return;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
