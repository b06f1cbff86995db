// The manifest as the framework reads it, and the grant that follows from it.
#include <gtest/gtest.h>

#include "app/version.h"
#include "framework/context.h"

namespace nibblet::framework {
namespace {

TEST(Context, EmbeddedManifestGivesThePetWindowAndTheGrant) {
  auto context = generate_context();
  ASSERT_TRUE(context) << context.error();
  const Context& c = context.value();
  EXPECT_EQ(c.identifier, "com.nibblet.app");
  // The version must equal both kAppVersion and the build's NIBBLET_PROJECT_VERSION.
  EXPECT_EQ(c.version, kAppVersion) << "the manifest carries the project version";
  EXPECT_EQ(c.version, NIBBLET_PROJECT_VERSION);
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& main = c.windows[0].config;
  EXPECT_TRUE(c.windows[0].create);
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "认真的团子");
  EXPECT_EQ(main.inner_size.width, 340);
  EXPECT_EQ(main.inner_size.height, 340);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.always_on_top);
  EXPECT_TRUE(main.skip_taskbar);
  EXPECT_FALSE(main.resizable);
  EXPECT_FALSE(main.centered);
  EXPECT_NE(main.additional_browser_args.find("--autoplay-policy=no-user-gesture-required"),
            std::string::npos);
  ASSERT_EQ(c.grants.size(), 1u);
  EXPECT_EQ(c.grants[0].identifier, "pages_capability");
  // The single grant lists 96 operations; changing the manifest's permissions changes this count.
  EXPECT_EQ(c.grants[0].operations.size(), 96u);
  ASSERT_TRUE(c.default_window_icon.has_value());
  // 4 × 3 × 4 = 48 bytes, that is 12 pixels of four RGBA bytes each.
  EXPECT_EQ(c.default_window_icon->rgba.size(), 4u * 3u * 4u);
  EXPECT_EQ(c.default_window_icon->rgba[0], 200);  // R of the first pixel, alpha kept
  EXPECT_EQ(c.default_window_icon->rgba[3], 255);
}

TEST(Context, GrantCoversExactlyItsWindowsAndOperations) {
  auto context = generate_context();
  ASSERT_TRUE(context);
  struct Case {
    const char* window;
    const char* operation;
    bool allowed;
  };
  // Window labels and operation names match exactly: a trailing space, another case or a longer
  // label is refused, while settings is covered although the context creates only the main window.
  const Case cases[] = {
      {"main", "event:listen", true},
      {"settings", "event:listen", true},
      {"main", "window:start_dragging", true},
      {"main", "window:toggle_maximize", true},
      {"main", "window:set_position", true},
      {"main", "window:close", true},
      {"main", "menu:popup", true},
      {"main", "window:set_title", false},  // beyond the window group's default set
      {"main", "window:set_ignore_cursor_events", false},
      {"main", "shell:open", false},
      {"main", "event:listen ", false},
      {"other", "event:listen", false},
      {"Main", "event:listen", false},
      {"settings2", "event:listen", false},
      {"", "event:listen", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(context.value().allows(c.window, c.operation), c.allowed)
        << c.window << " " << c.operation;
  }
}

TEST(Context, ManifestErrorsAreReported) {
  struct Case {
    const char* manifest;
    const char* error;
  };
  // Empty text and a JSON array both count as not an object; an unknown permission is named in the
  // error whatever its prefix.
  const Case cases[] = {
      {"", "manifest: not a JSON object"},
      {"[]", "manifest: not a JSON object"},
      {R"({"windows": []})", "manifest: no identifier"},
      {R"({"identifier": "a.b", "windows": {}})", "manifest: `windows` is not a list"},
      {R"({"identifier": "a.b", "windows": [{"url": "x.html"}]})",
       "manifest: a window has no label"},
      {R"({"identifier": "a.b", "windows": [{"label": "m", "width": "wide"}]})",
       "manifest: `width` has the wrong type"},
      {R"({"identifier": "a.b", "windows": [{"label": "m", "width": 0}]})",
       "manifest: window `m` has no usable size"},
      {R"({"identifier": "a.b", "windows": [{"label": "m"}, {"label": "m"}]})",
       "manifest: window label `m` is used twice"},
      {R"({"identifier": "a.b", "security": {"capabilities": [{"permissions": ["core:window:allow-fly"]}]}})",
       "manifest: unknown permission `core:window:allow-fly`"},
      {R"({"identifier": "a.b", "security": {"capabilities": [{"permissions": ["fs:default"]}]}})",
       "manifest: unknown permission `fs:default`"},
  };
  for (const Case& c : cases) {
    // parse_manifest takes manifest text directly, so these cases do not depend on the embedded
    // manifest.
    auto context = parse_manifest(c.manifest);
    ASSERT_FALSE(context) << c.manifest;
    EXPECT_EQ(context.error(), c.error) << c.manifest;
  }
}

TEST(Context, SingleAllowPermissionsAddOneOperation) {
  auto context = parse_manifest(R"({"identifier": "a.b", "security": {"capabilities": [
      {"identifier": "g", "windows": ["w"], "permissions": ["core:window:allow-set-size"]}]}})");
  ASSERT_TRUE(context) << context.error();
  // core:window:allow-set-size adds only window:set_size: not set_position, and not event:listen,
  // which the embedded manifest's grant does include.
  EXPECT_TRUE(context.value().allows("w", "window:set_size"));
  EXPECT_FALSE(context.value().allows("w", "window:set_position"));
  EXPECT_FALSE(context.value().allows("w", "event:listen"));
}

}  // namespace
}  // namespace nibblet::framework
