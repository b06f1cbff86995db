// Fuzz target for the frame dump's data-URL check: whatever the page sends, the dump must never
// crash, must refuse anything but a PNG data URL with canonical Base64, and must write exactly the
// decoded bytes when it accepts. The files go to a private temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "commands/base64.h"
#include "commands/debug_dump.h"

namespace {

constexpr std::string_view kPrefix = "data:image/png;base64,";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/nibblet-fuzz-data-url.XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  setenv("TMPDIR", folder, 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  nibblet::Result<std::string> written = nibblet::debug_dump(url, "state=none");
  const bool has_prefix = url.starts_with(kPrefix);
  if (!has_prefix) {
    if (written.ok() || written.error() != "bad data url") std::abort();
    return 0;
  }
  nibblet::Result<std::string> decoded = nibblet::decode_base64(url.substr(kPrefix.size()));
  if (written.ok() != decoded.ok()) std::abort();
  if (!written.ok()) return 0;
  const std::filesystem::path png(written.value());
  if (png.filename() != "nibblet_canvas.png") std::abort();
  if (read_file(png) != decoded.value()) std::abort();
  return 0;
}
