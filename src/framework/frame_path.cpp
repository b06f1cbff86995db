#include "framework/frame_path.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace nibblet::framework {
namespace {

constexpr FramePath kDefaultPath = FramePath::kWebView;
constexpr const char* kExtensionFile = "libnibblet_frames.so";

bool holds_extension(const std::filesystem::path& dir) {
  std::error_code error;
  return std::filesystem::is_regular_file(dir / kExtensionFile, error);
}

}  // namespace

std::optional<FramePath> frame_path_named(std::string_view name) {
  if (name == "webview") return FramePath::kWebView;
  if (name == "native") return FramePath::kNative;
  return std::nullopt;
}

std::string_view frame_path_text(FramePath path) {
  return path == FramePath::kNative ? "native" : "webview";
}

FramePathChoice choose_frame_path(const char* requested,
                                  const std::optional<std::string>& extension_dir) {
  FramePathChoice choice;
  std::optional<FramePath> wanted = kDefaultPath;
  std::string why = "the default";
  if (requested && *requested) {
    wanted = frame_path_named(requested);
    why = "NIBBLET_FRAME_PATH";
    if (!wanted) {
      wanted = kDefaultPath;
      why = "NIBBLET_FRAME_PATH=\"" + std::string(requested) + "\" names none of webview, native";
    }
  }
  if (*wanted == FramePath::kNative && !extension_dir) {
    choice.note =
        "frame path: webview (native wanted by " + why + ", but its web extension is missing)";
    return choice;
  }
  choice.path = *wanted;
  if (choice.path == FramePath::kNative) choice.extension_dir = *extension_dir;
  choice.note = "frame path: " + std::string(frame_path_text(choice.path)) + " (" + why + ")";
  return choice;
}

std::optional<std::string> find_frames_extension_dir() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path beside = program.parent_path() / "web-extensions";
  if (holds_extension(beside)) return beside.string();
#ifdef NIBBLET_WEB_EXTENSIONS_FROM_BIN
  const std::filesystem::path installed =
      (program.parent_path() / NIBBLET_WEB_EXTENSIONS_FROM_BIN).lexically_normal();
  if (holds_extension(installed)) return installed.string();
#endif
  return std::nullopt;
}

}  // namespace nibblet::framework
