#include "commands/debug_dump.h"

#include <filesystem>

#include "app/debug_log.h"
#include "app/utf8.h"
#include "commands/base64.h"
#include "platform/guarded_files.h"
#include "platform/temp_dir.h"

namespace nibblet {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// The path as UTF-8 text; what cannot be shown becomes U+FFFD.
[[maybe_unused]] std::string display_text(const std::string& native) {
  return lossy_utf8(native);
}
[[maybe_unused]] std::string display_text(const std::wstring& native) {
  // Wide paths are Windows paths: UTF-16 that may hold unpaired surrogates.
  return lossy_utf8_from_utf16(std::u16string(native.begin(), native.end()));
}

// The page only sees a rejected call; the log says which file was refused, or why a write failed.
Status write_dump_file(const fs::path& path, std::string_view bytes) {
  Status written = platform::write_private_file(path, bytes);
  if (!written) append_debug_log("debug_dump: " + written.error());
  return written;
}

}  // namespace

Result<std::string> debug_dump(std::string_view data_url, std::string_view status_line) {
  if (data_url.size() < kPngDataUrlPrefix.size() || !data_url.starts_with(kPngDataUrlPrefix)) {
    return Error{"bad data url"};
  }
  if (data_url.size() > kMaxDumpDataUrlBytes) return Error{"data url too large"};

  Result<std::string> png = decode_base64(data_url.substr(kPngDataUrlPrefix.size()));
  if (!png) return Error{png.error()};

  const fs::path folder = platform::temp_dir();
  const fs::path canvas_path = folder / "nibblet_canvas.png";
  if (Status written = write_dump_file(canvas_path, png.value()); !written) {
    return Error{written.error()};
  }

  const std::string status = std::string(status_line) + "\n" + unix_seconds_text();
  if (Status written = write_dump_file(folder / "nibblet_debug.txt", status); !written) {
    return Error{written.error()};
  }
  return display_text(canvas_path.native());
}

}  // namespace nibblet
