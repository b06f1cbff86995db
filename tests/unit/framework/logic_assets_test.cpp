// The embedded pages: look-up by path and the content type of each file.
#include <gtest/gtest.h>

#include <string>

#include "framework/embedded_assets.h"

namespace nibblet::framework {
namespace {

TEST(Assets, FilesAreFoundByTheirPathOnly) {
  auto page = lookup_asset("index.html");
  ASSERT_TRUE(page);
  const std::string text(static_cast<const char*>(page->data()), page->size());
  // The marker is searched in the returned bytes, so lookup must hand back the readable page, not
  // its stored form.
  EXPECT_NE(text.find("data-drag-region"), std::string::npos);  // decompressed
  EXPECT_TRUE(lookup_asset("sub/mod.js"));
  EXPECT_TRUE(lookup_asset("assets/app-icon.png"));
  // Paths match exactly: an empty path, a leading slash or ./, .. segments, doubled slashes, a
  // folder name and a different case all miss.
  for (const char* path : {"", "missing.js", "/index.html", "sub/../index.html", "./index.html",
                           "sub//mod.js", "sub", "../app.manifest.json", "INDEX.HTML"}) {
    EXPECT_FALSE(lookup_asset(path)) << path;
  }
}

TEST(Assets, ContentTypeFollowsTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"index.html", "text/html"},
      {"main.js", "text/javascript"},
      {"characters/cow.js", "text/javascript"},
      {"style.css", "text/css"},
      {"assets/app-icon.png", "image/png"},
      {"data.json", "application/json"},
      {"archive.js.gz", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {"dir.js/file", "application/octet-stream"},
      {"page.HTML", "application/octet-stream"},
  };
  // Only an exact lowercase final extension counts: .js.gz, no extension, an extension on a folder
  // name and .HTML all fall back to application/octet-stream.
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace nibblet::framework
