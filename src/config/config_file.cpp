#include "config/config_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "app/utf8.h"
#include "config/whole_file.h"
#include "platform/config_home.h"
#include "platform/executable_path.h"

namespace nibblet {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "config.json";

// Serialises every save of the process, so two saves of one file never mix their bytes and the
// last rename carries one whole record.
std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

enum class ReadOutcome { kRead, kMissing, kUnreadable };

ReadOutcome read_file(const fs::path& path, std::string& text) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kUnreadable;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) return ReadOutcome::kUnreadable;
  return ReadOutcome::kRead;
}

// Moves a file that cannot be used aside, so that writing the defaults loses nothing.
bool keep_backup(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0) return true;
  fs::path backup = path;
  backup += ".bak";
  fs::rename(path, backup, error);
  return !error;
}

// Saves write through a symbolic link to the file it names, so a linked configuration stays
// linked.
fs::path resolve_links(const fs::path& path) {
  fs::path target = path;
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
    fs::path next = fs::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

}  // namespace

fs::path choose_config_path(const Result<fs::path>& executable,
                            const std::optional<fs::path>& config_home) {
  if (executable.ok() && executable.value().has_parent_path()) {
    fs::path beside = executable.value().parent_path() / kFileName;
    std::ifstream probe(beside, std::ios::binary);
    if (probe.is_open()) return beside;
  }
  if (config_home) return *config_home / "Nibblet" / kFileName;
  return kFileName;
}

LoadedConfig load_config() {
  fs::path path = choose_config_path(platform::executable_path(), platform::user_config_home());
  AppConfig config = load_config_from(path);
  return {std::move(config), std::move(path)};
}

AppConfig load_config_from(const fs::path& path) {
  std::string text;
  ReadOutcome outcome = read_file(path, text);
  if (outcome == ReadOutcome::kRead && is_valid_utf8(text)) {
    Result<AppConfig> parsed = deserialize_app_config(text);
    if (parsed) return parsed.value();
  }
  AppConfig defaults = default_app_config();
  // A file that is there but unusable is moved aside first; if that fails it is left alone, and
  // only a later save replaces it.
  if (outcome == ReadOutcome::kMissing || keep_backup(path)) {
    (void)save_config(defaults, path);
  }
  return defaults;
}

Status save_config(const AppConfig& config, const fs::path& requested_path) {
  const std::string text = app_config_to_file_text(config);
  std::lock_guard lock(save_mutex());
  const fs::path path = resolve_links(requested_path);

  std::error_code error;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return Error{error.message()};
  }

  // Write beside the target and rename over it: a failure part-way leaves the old file whole.
  fs::path temporary = path;
  temporary += ".tmp";
  if (Status written = write_whole_file(temporary, text); !written) {
    fs::remove(temporary, error);
    return written;
  }
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{error.message()};
  }
  return {};
}

}  // namespace nibblet
