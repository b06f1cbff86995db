// How the frames of a see-through window (the pet's) reach the screen, chosen at start (native
// falls back to webview when its extension fails in the web process, web_process_policy.h):
//   webview  the page draws into its shown canvas and WebKit repaints the web view at every frame;
//   native   the page draws into a canvas that is not shown and hands the pixels to the window,
//            which paints them itself (frame_layer.h, frame_channel.h) above an unchanging page.
// Native is the default (it measured cheaper, with and without a compositing manager);
// NIBBLET_FRAME_PATH=webview|native picks one. Native needs the web process extension
// (nibblet_frames, web_process/frames_extension.cpp) beside the program or where it is installed,
// in a folder that only root or the user can change (checked before every web process starts); and
// a window draws through the web view until the extension has answered from the web process
// (painted_frames.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nibblet::framework {

enum class FramePath { kWebView, kNative };

// "webview" or "native"; nothing for any other name.
std::optional<FramePath> frame_path_named(std::string_view name);
std::string_view frame_path_text(FramePath path);

// Where the frames extension may be loaded from, or why it may not.
struct FramesExtension {
  std::optional<std::string> dir;
  std::string unusable_why;  // when there is no dir, e.g. "its web extension is missing"
};

struct FramePathChoice {
  FramePath path = FramePath::kWebView;
  std::string extension_dir;  // the native path's web process extension
  std::string note;           // for the debug log: the path and why
};

// The path that `requested` (NIBBLET_FRAME_PATH's value, null when unset) asks for, else the
// default; the native path only with a folder to load its extension from.
FramePathChoice choose_frame_path(const char* requested, const FramesExtension& extension);

// Why WebKit, which loads every library in a web extension folder, must not be given `dir` (an
// absolute path without links): the folder or a library in it is not owned by root or this user,
// is writable by its group or by others, or a library is not a plain file; or a folder on the way
// from / is another user's, is a link, or is writable by its group or by others (a sticky one,
// like /tmp, may be when the next folder is root's or the user's). Nothing when it may: then only
// root or the user can change what the path leads to. WebKit reads the folder at every start of
// a web process, so it is checked again before each.
std::optional<std::string> unsafe_extension_dir(const std::string& dir);

// The folder that holds the frames extension: `web-extensions` beside the running program (a
// build folder), else the one it is installed to (lib/nibblet/web-extensions below the program's
// prefix), by its real path; the first that holds it is the one checked.
FramesExtension find_frames_extension_dir();

}  // namespace nibblet::framework
