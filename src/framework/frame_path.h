// How the frames of a see-through window (the pet's) reach the screen, chosen once at start:
//   webview  the page draws into its shown canvas and WebKit repaints the web view at every frame;
//   native   the page draws into a canvas that is not shown and hands the pixels to the window,
//            which paints them itself (frame_layer.h, frame_channel.h) above an unchanging page.
// NIBBLET_FRAME_PATH=webview|native picks one; native needs the web process extension
// (nibblet_frames, web_process/frames_extension.cpp) beside the program or where it is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nibblet::framework {

enum class FramePath { kWebView, kNative };

// "webview" or "native"; nothing for any other name.
std::optional<FramePath> frame_path_named(std::string_view name);
std::string_view frame_path_text(FramePath path);

struct FramePathChoice {
  FramePath path = FramePath::kWebView;
  std::string extension_dir;  // the native path's web process extension
  std::string note;           // for the debug log: the path and why
};

// The path that `requested` (NIBBLET_FRAME_PATH's value, null when unset) asks for, else the
// default; the native path only with its extension in `extension_dir` (nothing: none found).
FramePathChoice choose_frame_path(const char* requested,
                                  const std::optional<std::string>& extension_dir);

// The folder that holds the frames extension: `web-extensions` beside the running program (a
// build folder), else the one it is installed to (lib/nibblet/web-extensions below the program's
// prefix); nothing when neither holds it.
std::optional<std::string> find_frames_extension_dir();

}  // namespace nibblet::framework
