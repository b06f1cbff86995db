// The application context: what the embedded manifest says (identity, windows created at start,
// permission grants) plus the default window icon, read once before the application is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "framework/app_handle.h"
#include "framework/grant.h"

namespace nibblet::framework {

// A window of the manifest. `create` marks the windows that the framework opens at start.
struct WindowDefinition {
  WindowConfig config;
  bool create = true;
};

struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::vector<WindowDefinition> windows;
  std::vector<Grant> grants;
  std::optional<Image> default_window_icon;

  // True when some grant gives the operation to pages of the window.
  bool allows(std::string_view window_label, std::string_view operation) const;
};

// Reads a manifest text (no icon is loaded).
Result<Context> parse_manifest(std::string_view manifest_json);

// Reads the manifest embedded at /app/app.manifest.json and the icon at
// /app/ui/assets/app-icon.png (none when it is missing or unreadable).
Result<Context> generate_context();

// Decodes a PNG (or any format the image loader knows) into RGBA pixels.
Result<Image> decode_image(const void* data, size_t size);

}  // namespace nibblet::framework
