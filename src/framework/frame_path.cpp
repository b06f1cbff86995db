#include "framework/frame_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <variant>
#include <vector>

namespace nibblet::framework {
namespace {

constexpr FramePath kDefaultPath = FramePath::kNative;
constexpr const char* kExtensionFile = "libnibblet_frames.so";
// WebKit loads every file whose name ends so (GModule's suffix, without a dot).
constexpr std::string_view kLoadedSuffix = "so";

bool holds_extension(const std::filesystem::path& dir) {
  std::error_code error;
  return std::filesystem::is_regular_file(dir / kExtensionFile, error);
}

// Why a folder or library with this status may not be loaded from; nothing when it may.
std::optional<std::string> unsafe_owner_or_mode(const struct stat& info, const std::string& what) {
  if (info.st_uid != 0 && info.st_uid != geteuid()) {
    return what + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return what + " is writable by its group or by others";
  return std::nullopt;
}

// The path an open descriptor stands for, its links resolved.
std::optional<std::string> real_path_of(int fd) {
  std::error_code error;
  const std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return std::nullopt;
  return path.string();
}

// Why the web extension folder's parent `path` (open as `fd`) could let another user change what
// lies below it; nothing when only root or the user can. A sticky folder that others may write
// to (like /tmp) is safe: none but root and the owner of the next folder on the way, whose own
// check requires root or the user, can rename that one.
std::optional<std::string> unsafe_parent(int fd, const std::string& path) {
  struct stat info {};
  const std::string what = "the web extension folder's parent " + path;
  if (fstat(fd, &info) != 0) return what + " cannot be read";
  if (info.st_mode & S_ISVTX) info.st_mode &= ~(S_IWGRP | S_IWOTH);
  return unsafe_owner_or_mode(info, what);
}

// Opens `dir` (an absolute path without links) folder by folder from /, each without following a
// link, and checks every parent on the way: the folder it opens is then one that only root or the
// user can have put there, and only they can put another in its place later. The folder's
// descriptor, or why there is none.
std::variant<int, std::string> open_through_safe_parents(const std::string& dir) {
  const std::string cannot_open = "the web extension folder " + dir + " cannot be opened";
  const std::filesystem::path path(dir);
  if (!path.is_absolute()) return cannot_open;
  // O_PATH: a parent the user may pass through but not list is checked all the same.
  int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return cannot_open;
  std::filesystem::path reached = "/";
  for (const std::filesystem::path& part : path.relative_path()) {
    if (part.empty()) continue;  // a trailing slash
    std::optional<std::string> unsafe;
    const int child = part == "." || part == ".."
                          ? -1
                          : openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      struct stat link {};
      const bool is_link =
          fstatat(fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
      unsafe = is_link ? "the web extension folder " + dir +
                             " is reached through a link: " + (reached / part).string()
                       : cannot_open;
    } else {
      unsafe = unsafe_parent(fd, reached.string());
    }
    close(fd);
    fd = child;
    if (unsafe) {
      if (fd >= 0) close(fd);
      return *unsafe;
    }
    reached /= part;
  }
  // The folder itself, opened for its listing.
  const int listable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(fd);
  if (listable < 0) return cannot_open;
  return listable;
}

// unsafe_extension_dir() on an open folder, which it closes: everything is checked through the
// descriptor, so what is checked is what was opened.
std::optional<std::string> unsafe_opened_extension_dir(int fd, const std::string& dir) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close(fd);
    return "the web extension folder " + dir + " cannot be read";
  }
  if (auto unsafe = unsafe_owner_or_mode(info, "the web extension folder " + dir)) {
    close(fd);
    return unsafe;
  }
  DIR* listing = fdopendir(fd);  // takes the descriptor
  if (!listing) {
    close(fd);
    return "the web extension folder " + dir + " cannot be listed";
  }
  std::optional<std::string> unsafe;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.ends_with(kLoadedSuffix)) continue;
    const std::string what = "the web extension " + dir + "/" + std::string(name);
    struct stat library {};
    if (fstatat(dirfd(listing), entry->d_name, &library, AT_SYMLINK_NOFOLLOW) != 0) {
      unsafe = what + " cannot be read";
    } else if (!S_ISREG(library.st_mode)) {
      unsafe = what + " is not a plain file";
    } else {
      unsafe = unsafe_owner_or_mode(library, what);
    }
    if (unsafe) break;
  }
  closedir(listing);
  return unsafe;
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

FramePathChoice choose_frame_path(const char* requested, const FramesExtension& extension) {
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
  if (*wanted == FramePath::kNative && !extension.dir) {
    choice.note =
        "frame path: webview (native wanted by " + why + ", but " + extension.unusable_why + ")";
    return choice;
  }
  choice.path = *wanted;
  if (choice.path == FramePath::kNative) choice.extension_dir = *extension.dir;
  choice.note = "frame path: " + std::string(frame_path_text(choice.path)) + " (" + why + ")";
  if (choice.path == FramePath::kNative) {
    choice.note += ", through the web view until its web extension answers";
  }
  return choice;
}

std::optional<std::string> unsafe_extension_dir(const std::string& dir) {
  std::variant<int, std::string> opened = open_through_safe_parents(dir);
  if (auto* why = std::get_if<std::string>(&opened)) return *why;
  return unsafe_opened_extension_dir(std::get<int>(opened), dir);
}

FramesExtension find_frames_extension_dir() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {std::nullopt, "its web extension is missing"};
  std::vector<std::filesystem::path> candidates = {program.parent_path() / "web-extensions"};
#ifdef NIBBLET_WEB_EXTENSIONS_FROM_BIN
  candidates.push_back(
      (program.parent_path() / NIBBLET_WEB_EXTENSIONS_FROM_BIN).lexically_normal());
#endif
  for (const std::filesystem::path& candidate : candidates) {
    if (!holds_extension(candidate)) continue;
    const int fd = open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return {std::nullopt, "its web extension folder " + candidate.string() + " cannot be opened"};
    // WebKit gets the checked folder by its real path, so that no link on the way can lead it
    // elsewhere afterwards.
    const std::optional<std::string> real = real_path_of(fd);
    close(fd);
    if (!real) {
      return {std::nullopt, "its web extension folder " + candidate.string() + " cannot be opened"};
    }
    if (auto unsafe = unsafe_extension_dir(*real)) return {std::nullopt, *unsafe};
    return {*real, ""};
  }
  return {std::nullopt, "its web extension is missing"};
}

}  // namespace nibblet::framework
