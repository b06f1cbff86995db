/*
 * Turns the manifest JSON embedded as a GResource into a Context, and adds a default window icon
 * decoded from the embedded assets. generate_context looks up the resource and hands its text to
 * parse_manifest. parse_manifest reads the identity strings, then passes each "windows" item
 * through parse_window and each "security.capabilities" item through parse_grant, and stops at the
 * first error. Through read_optional, every window field keeps its WindowConfig default when its
 * key is absent or null. decode_image works alone: it turns encoded image bytes into tightly
 * packed RGBA rows.
 */
#include "framework/context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>

#include "framework/embedded_assets.h"

namespace nibblet::framework {
namespace {

constexpr const char* kManifestResource = "/app/app.manifest.json";
constexpr const char* kIconPath = "assets/app-icon.png";

// An absent key or a JSON null gives the fallback. A value that get<T> cannot convert gives an
// error naming the key: "width": "300" read as double becomes "manifest: `width` has the wrong
// type".
template <class T>
Result<T> read_optional(const Json& object, const char* key, T fallback) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  try {
    return found->get<T>();
  } catch (const Json::exception&) {
    return Error{std::string("manifest: `") + key + "` has the wrong type"};
  }
}

Result<WindowDefinition> parse_window(const Json& item) {
  if (!item.is_object()) return Error{"manifest: a window is not an object"};
  WindowDefinition definition;
  WindowConfig& config = definition.config;
// Each use reads one field and returns any error out of parse_window. Passing the field's current
// value as the fallback keeps the WindowConfig default when the key is absent.
#define NIBBLET_READ(field, key, type)                         \
  {                                                            \
    auto value = read_optional<type>(item, key, config.field); \
    if (!value) return Error{value.error()};                   \
    config.field = value.value();                              \
  }
  NIBBLET_READ(label, "label", std::string)
  NIBBLET_READ(url, "url", std::string)
  NIBBLET_READ(title, "title", std::string)
  NIBBLET_READ(inner_size.width, "width", double)
  NIBBLET_READ(inner_size.height, "height", double)
  NIBBLET_READ(resizable, "resizable", bool)
  NIBBLET_READ(centered, "center", bool)
  NIBBLET_READ(skip_taskbar, "skipTaskbar", bool)
  NIBBLET_READ(focused, "focus", bool)
  NIBBLET_READ(transparent, "transparent", bool)
  NIBBLET_READ(decorations, "decorations", bool)
  NIBBLET_READ(always_on_top, "alwaysOnTop", bool)
  NIBBLET_READ(additional_browser_args, "additionalBrowserArgs", std::string)
#undef NIBBLET_READ
  auto create = read_optional<bool>(item, "create", true);
  if (!create) return Error{create.error()};
  definition.create = create.value();
  // A label is required, but an empty url falls back to "index.html".
  if (config.label.empty()) return Error{"manifest: a window has no label"};
  if (config.url.empty()) config.url = "index.html";
  // The negated comparisons reject zero and negative sizes, and also NaN, for which every
  // comparison is false.
  if (!(config.inner_size.width > 0) || !(config.inner_size.height > 0)) {
    return Error{"manifest: window `" + config.label + "` has no usable size"};
  }
  return definition;
}

// A missing key reads as an empty value. Json::value throws when a key is present with the wrong
// type, and the catch turns that into an error. If "identifier" itself was the bad field, the
// message names an empty identifier.
Result<Grant> parse_grant(const Json& item) {
  if (!item.is_object()) return Error{"manifest: a capability is not an object"};
  Grant grant;
  try {
    grant.identifier = item.value("identifier", std::string());
    grant.windows = item.value("windows", std::vector<std::string>());
    const auto permissions = item.value("permissions", std::vector<std::string>());
    auto operations = expand_permissions(permissions);
    if (!operations) return Error{"manifest: " + operations.error()};
    grant.operations = std::move(operations.value());
  } catch (const Json::exception&) {
    return Error{"manifest: capability `" + grant.identifier + "` is malformed"};
  }
  return grant;
}

}  // namespace

// False when there are no grants. Otherwise true as soon as any single grant allows the pair.
bool Context::allows(std::string_view window_label, std::string_view operation) const {
  return std::any_of(grants.begin(), grants.end(),
                     [&](const Grant& grant) { return grant.allows(window_label, operation); });
}

Result<Context> parse_manifest(std::string_view manifest_json) {
  // With exceptions off, a syntax error yields a discarded value instead of throwing, so bad text
  // and a non-object root give the same error.
  const Json manifest = Json::parse(manifest_json, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return Error{"manifest: not a JSON object"};
  }
  Context context;
  try {
    context.identifier = manifest.value("identifier", std::string());
    context.product_name = manifest.value("productName", std::string());
    context.version = manifest.value("version", std::string());
  } catch (const Json::exception&) {
    return Error{"manifest: identity fields have the wrong type"};
  }
  if (context.identifier.empty()) return Error{"manifest: no identifier"};

  const auto windows = manifest.find("windows");
  if (windows != manifest.end()) {
    if (!windows->is_array()) return Error{"manifest: `windows` is not a list"};
    for (const Json& item : *windows) {
      auto window = parse_window(item);
      if (!window) return Error{window.error()};
      const std::string& label = window.value().config.label;
      // A repeated label rejects the whole manifest rather than keeping the first window, because
      // labels name windows in grants.
      if (std::any_of(context.windows.begin(), context.windows.end(),
                      [&](const WindowDefinition& w) { return w.config.label == label; })) {
        return Error{"manifest: window label `" + label + "` is used twice"};
      }
      context.windows.push_back(std::move(window.value()));
    }
  }

  // A "security" value that is not an object is skipped silently, unlike a non-list "windows",
  // which is an error.
  const auto security = manifest.find("security");
  if (security != manifest.end() && security->is_object()) {
    const auto capabilities = security->find("capabilities");
    if (capabilities != security->end()) {
      if (!capabilities->is_array()) return Error{"manifest: `capabilities` is not a list"};
      for (const Json& item : *capabilities) {
        auto grant = parse_grant(item);
        if (!grant) return Error{grant.error()};
        context.grants.push_back(std::move(grant.value()));
      }
    }
  }
  return context;
}

Result<Image> decode_image(const void* data, size_t size) {
  // g_autoptr releases the loader, the error and the RGBA copy on every return path.
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &error) ||
      !gdk_pixbuf_loader_close(loader, &error)) {
    return Error{error ? error->message : "unreadable image"};
  }
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader);  // the loader's
  if (!loaded) return Error{"unreadable image"};
  // Adding an alpha channel makes every pixel four bytes, even for sources without alpha. FALSE
  // means no color is made transparent.
  g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  if (!rgba) return Error{"out of memory"};
  Image image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
  // Rows may be padded to the rowstride, so they are copied one at a time into a packed buffer. A
  // 3-pixel row always fills 12 bytes of image.rgba, whatever the stride is.
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (uint32_t row = 0; row < image.height; ++row) {
    std::copy_n(pixels + static_cast<size_t>(row) * stride, image.width * 4,
                image.rgba.begin() + static_cast<size_t>(row) * image.width * 4);
  }
  return image;
}

Result<Context> generate_context() {
  g_autoptr(GBytes) manifest =
      g_resources_lookup_data(kManifestResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!manifest) return Error{"the embedded manifest is missing"};
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(manifest, &size));
  // A null data pointer becomes an empty view, which parses to "not a JSON object".
  auto context = parse_manifest(std::string_view(data ? data : "", size));
  if (!context) return context;

  // A missing or undecodable icon is not an error: the context is returned without
  // default_window_icon.
  if (auto icon = lookup_asset(kIconPath)) {
    auto image = decode_image(icon->data(), icon->size());
    if (image) context.value().default_window_icon = std::move(image.value());
  }
  return context;
}

}  // namespace nibblet::framework
