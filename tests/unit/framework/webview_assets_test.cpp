// The embedded pages as a page sees them: content types, module imports, missing files.
#include <gtest/gtest.h>

#include "webview_harness.h"

namespace nibblet::framework::testing {
namespace {

TEST(Assets, PageSeesContentTypesAndRelativeModules) {
  auto window = harness().app->get_window("main");
  ASSERT_NE(window, nullptr);
  // Each content type comes from a fetch made by the page itself, so it shows what the program's
  // scheme serves for that extension. The relative import resolves against index.html's own
  // location.
  const Json outcome =
      run_in_page(*window, "types",
                  "const type = async (p) => (await fetch(p)).headers.get('content-type');"
                  "const mod = await import('./sub/mod.js');"
                  "return {document: document.contentType,"
                  " html: await type('index.html'), js: await type('main.js'),"
                  " css: await type('style.css'), png: await type('assets/app-icon.png'),"
                  " module: mod.describe(),"
                  " styled: getComputedStyle(document.getElementById('pet')).width};");
  // describe() returning module:index shows the imported module ran. The 300px width shows the
  // stylesheet was applied to the page, not just served.
  EXPECT_EQ(outcome, (Json{{"ok", true},
                           {"value",
                            {{"document", "text/html"},
                             {"html", "text/html"},
                             {"js", "text/javascript"},
                             {"css", "text/css"},
                             {"png", "image/png"},
                             {"module", "module:index"},
                             {"styled", "300px"}}}}));
}

TEST(Assets, MissingFilesFailToLoad) {
  auto window = harness().app->get_window("main");
  ASSERT_NE(window, nullptr);
  // fails maps a rejected promise to true and a fulfilled one to false. The image case is wrapped
  // by hand because an image load reports through onload and onerror, not a promise.
  const Json outcome = run_in_page(
      *window, "missing",
      "const fails = (p) => p.then(() => false, () => true);"
      "const image = new Promise((resolve) => { const i = new Image();"
      " i.onload = () => resolve(false); i.onerror = () => resolve(true); i.src = "
      "'assets/none.png'; });"
      "return {fetch: await fails(fetch('missing.js')), module: await "
      "fails(import('./missing.js')),"
      " image: await image, other_host: await fails(fetch('nibblet://elsewhere/index.html')),"
      " manifest: await fails(fetch('nibblet://app/../app.manifest.json')),"
      " found: await fails(fetch('util.js'))};");
  // A fetch to another host and one climbing above the page root with .. both fail like missing
  // files. util.js is the control: an existing file still loads, so the other failures are not a
  // broken fetch.
  EXPECT_EQ(outcome, (Json{{"ok", true},
                           {"value",
                            {{"fetch", true},
                             {"module", true},
                             {"image", true},
                             {"other_host", true},
                             {"manifest", true},
                             {"found", false}}}}));
}

}  // namespace
}  // namespace nibblet::framework::testing
