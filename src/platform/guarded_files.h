// Files whose place anyone may fill with anything: the hand-edited configuration and the debug
// files in a temporary folder that other users may share. These open only regular files, never
// block on a FIFO or a device, and never write through a link to something that is not one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/result.h"

namespace nibblet::platform {

enum class ReadOutcome { kRead, kMissing, kUnreadable };

// Reads the whole file into `text` when it is a regular file (a link to one counts) of at most
// `max_bytes`. A folder, FIFO, device, socket or larger file is unreadable; nothing blocks.
ReadOutcome read_regular_file(const std::filesystem::path& path, size_t max_bytes,
                              std::string& text);

// True when the file opens for reading (opened without waiting, and closed at once).
bool opens_for_reading(const std::filesystem::path& path);

// What lies at `path`, without following a link there.
enum class EntryKind { kMissing, kRegular, kLink, kOther };
EntryKind entry_kind(const std::filesystem::path& path);

// Writes `bytes` into a new file `temporary` (created exclusively, never through a link; a stale
// one is removed first), with the permission bits of `target` when that exists, syncs it to disk
// and renames it over `target`. `temporary_not_created` tells a caller that the folder refused
// the new file, so that nothing has been touched.
Status replace_file_synced(const std::filesystem::path& target,
                           const std::filesystem::path& temporary, std::string_view bytes,
                           bool& temporary_not_created);

// Replaces the content of the existing regular file `target` in place, synced: its mode, owner
// and hard links stay. Refuses anything but a regular file.
Status rewrite_file_in_place(const std::filesystem::path& target, std::string_view bytes);

// Creates the regular file `path` with owner-only access, or replaces the content of the one
// there. Refuses anything but this user's own regular file with no other link (on Linux; on
// Windows a link and anything but a regular file), with a text that says why and names the path:
// "not a regular file: <path>", "not owned by this user: <path>", "has other links: <path>".
Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace nibblet::platform
