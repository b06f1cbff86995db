// The pages embedded in the executable (a GResource registered by the generated code) and the
// content type that each file's extension names.
#pragma once

#include <glib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nibblet::framework {

// One embedded file, already decompressed.
class AssetBytes {
 public:
  explicit AssetBytes(GBytes* bytes) : bytes_(bytes) {}
  AssetBytes(const AssetBytes& other) : bytes_(g_bytes_ref(other.bytes_)) {}
  AssetBytes(AssetBytes&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = nullptr; }
  AssetBytes& operator=(const AssetBytes&) = delete;
  ~AssetBytes() { g_clear_pointer(&bytes_, g_bytes_unref); }

  const void* data() const { return g_bytes_get_data(bytes_, nullptr); }
  size_t size() const { return g_bytes_get_size(bytes_); }
  GBytes* bytes() const { return bytes_; }

 private:
  GBytes* bytes_;
};

// Looks a file up by its path below the front-end folder ("index.html", "characters/cow.js").
// Paths with empty, "." or ".." segments are never found.
std::optional<AssetBytes> lookup_asset(std::string_view path);

// "text/html" for .html, "text/javascript" for .js, "text/css" for .css, "image/png" for .png;
// a few more common types, and "application/octet-stream" for anything else.
std::string content_type_for(std::string_view path);

}  // namespace nibblet::framework
