/*
 * Serves front-end files from the registered GResources under /app/ui/ and picks a content type
 * from each file's extension. lookup_asset rejects any path that is not a plain relative path
 * before adding the root. It then hands the looked-up GBytes reference to AssetBytes, which
 * releases it.
 */
#include "framework/embedded_assets.h"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace nibblet::framework {
namespace {

constexpr std::string_view kAssetRoot = "/app/ui/";

// Splits the path on '/' and rejects any empty segment, so leading, trailing or doubled slashes
// fail, as do "." and ".." segments. "characters/cow.js" passes; "a//b" and "../x" do not.
bool is_clean_relative_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t end = path.find('/', start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::optional<AssetBytes> lookup_asset(std::string_view path) {
  if (!is_clean_relative_path(path)) return std::nullopt;
  std::string resource(kAssetRoot);
  resource.append(path);
  GBytes* bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return std::nullopt;
  return AssetBytes(bytes);
}

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
  }};
  // Only the last dot of the last segment counts. "a.b/c" has no extension, and "x.tar.gz" is
  // looked up as ".gz"; both give octet-stream. Matching is case-sensitive, so ".PNG" is not
  // found.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view extension = name.substr(dot);
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace nibblet::framework
