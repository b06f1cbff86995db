#include "config/config_file.h"

#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "app/debug_log.h"
#include "app/utf8.h"
#include "config/value_ranges.h"
#include "platform/config_home.h"
#include "platform/executable_path.h"
#include "platform/guarded_files.h"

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

fs::path temporary_for(const fs::path& path) {
  fs::path temporary = path;
  temporary += ".tmp";
  return temporary;
}

// Moves what lies at the path aside (the entry itself, never what a link names), so that writing
// the defaults loses nothing. An empty file holds nothing worth keeping.
bool keep_backup(const fs::path& path) {
  std::error_code error;
  const platform::EntryKind kind = platform::entry_kind(path);
  if (kind == platform::EntryKind::kMissing) return true;
  if (kind == platform::EntryKind::kRegular && fs::file_size(path, error) == 0 && !error) {
    return true;
  }
  fs::path backup = path;
  backup += ".bak";
  fs::rename(path, backup, error);
  return !error;
}

// The first save of a file that cannot create its temporary file says so; later ones do not (a
// run saves to one path). Called under the save mutex.
void note_in_place_rewrite(const fs::path& path, const std::string& why) {
  static std::set<fs::path> said;
  if (!said.insert(path).second) return;
  append_debug_log("config: cannot create a temporary file beside " + path.string() + " (" + why +
                   "), rewriting the file in place");
}

}  // namespace

fs::path choose_config_path(const Result<fs::path>& executable,
                            const std::optional<fs::path>& config_home) {
  if (executable.ok() && executable.value().has_parent_path()) {
    fs::path beside = executable.value().parent_path() / kFileName;
    if (platform::opens_for_reading(beside)) return beside;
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
  {
    // A save that was cut short leaves its temporary file behind; nothing else will remove it.
    std::lock_guard lock(save_mutex());
    const fs::path temporary = temporary_for(resolve_links(path));
    if (platform::entry_kind(temporary) == platform::EntryKind::kRegular) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
    }
  }
  std::string text;
  const platform::ReadOutcome outcome = platform::read_regular_file(path, kMaxConfigBytes, text);
  if (outcome == platform::ReadOutcome::kRead && is_valid_utf8(text)) {
    Result<AppConfig> parsed = deserialize_app_config(text);
    // A hand-edited value outside what the pages may set is brought into range; the next save
    // writes it back.
    if (parsed) return clamp_to_settable_ranges(parsed.value());
  }
  AppConfig defaults = default_app_config();
  // What is there but unusable is moved aside first. Where it cannot be moved (a folder that is
  // not writable), a regular file is rewritten with the defaults in place; anything else stays.
  if (outcome != platform::ReadOutcome::kMissing) keep_backup(path);
  (void)save_config(defaults, path);
  return defaults;
}

Status save_config(const AppConfig& config, const fs::path& requested_path) {
  const std::string text = app_config_to_file_text(config);
  std::lock_guard lock(save_mutex());
  const fs::path path = resolve_links(requested_path);
  // Never through a link to a device, FIFO or folder: as root a device would be replaced.
  const platform::EntryKind kind = platform::entry_kind(path);
  if (kind == platform::EntryKind::kLink || kind == platform::EntryKind::kOther) {
    return Error{"not a regular file: " + path.string()};
  }

  std::error_code error;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return Error{error.message()};
  }

  // A temporary file beside the target renamed over it: a failure part-way leaves the old file
  // whole. A folder that refuses new files (a writable file beside an installed program) still
  // lets the file itself be rewritten.
  bool temporary_not_created = false;
  Status replaced =
      platform::replace_file_synced(path, temporary_for(path), text, temporary_not_created);
  if (replaced || !temporary_not_created || kind != platform::EntryKind::kRegular) {
    return replaced;
  }
  note_in_place_rewrite(path, replaced.error());
  return platform::rewrite_file_in_place(path, text);
}

void run_between_saves(const std::function<void()>& step) {
  std::lock_guard lock(save_mutex());
  step();
}

}  // namespace nibblet
