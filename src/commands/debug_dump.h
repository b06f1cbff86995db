// The frame dump: the pet page's canvas as a PNG file beside a small status file, both in the
// temporary folder.
#pragma once

#include <string>
#include <string_view>

#include "app/result.h"

namespace nibblet {

// Data URLs longer than this are refused before anything is decoded or written.
inline constexpr size_t kMaxDumpDataUrlBytes = 64 * 1024 * 1024;

// Decodes a "data:image/png;base64," URL into nibblet_canvas.png, writes nibblet_debug.txt
// (`status_line`, line feed, Unix seconds) and answers the PNG file's full path. A file that
// cannot be written (or is refused: see platform::write_private_file) rejects the call with its
// text, which the debug log also gets as "debug_dump: <text>".
Result<std::string> debug_dump(std::string_view data_url, std::string_view status_line);

}  // namespace nibblet
