// The page side of the bridge: the script that defines `hostBridge` (invoke, listen) and the
// drag regions, injected at document start into the program's own pages.
#pragma once

#include <string>
#include <string_view>

namespace nibblet::framework {

inline constexpr const char* kBridgeHandlerName = "nibbletBridge";
// Registered by a window that may paint its page's frames itself; the bridge posts "present" or
// "absent" to it as its page comes up: whether the web process has the frames extension.
inline constexpr const char* kFrameHandlerName = "nibbletFrame";
// The web process extension's function that takes a frame (web_process/frames_extension.cpp). It
// answers one of the FrameSinkAnswer values.
inline constexpr const char* kFrameSinkFunction = "__nibblet_frames__";
enum FrameSinkAnswer : int {
  kFramesRefused = -1,  // no channel can be made: the page's frames stay on the web view for good
  kFramesNotShown = 0,  // handed over, but the window does not paint them (yet)
  kFramesShown = 1,     // the window paints the frames handed over
};
inline constexpr const char* kBridgeDeliverObject = "__nibblet_bridge__";

// A fresh secret for this process: pages prove with it that they carry the injected bridge.
std::string make_bridge_token();

std::string bridge_script(std::string_view token);

// The script that hands one event to the listeners with these ids in the page's frames.
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  std::string_view listener_ids_json);

}  // namespace nibblet::framework
